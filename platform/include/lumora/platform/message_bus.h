#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// A value of a type the platform does not read as such (an unsigned 64-bit number, an object path, an
// array, a structure, an integer narrower than 64 bits, ...): held as the bus delivered it, so that it
// can be posted back unchanged, type included.
struct BusOpaqueValue {
    std::string signature;              // its D-Bus type, e.g. "t", "o", "as", "i"
    std::shared_ptr<const void> value;  // the bus's own form of it; equal only to itself
    // The number, for the integer types of up to 32 bits ("y", "n", "q", "i", "u").
    std::optional<std::int64_t> integer;
    bool operator==(const BusOpaqueValue&) const = default;
};

// One value of a notification's user information: text, or a number or truth value of an a{sv}
// dictionary, or a value of another type kept whole.
using BusValue = std::variant<std::string, std::int64_t, double, bool, BusOpaqueValue>;
using BusUserInfo = std::map<std::string, BusValue>;

// Who sent a notification: the sender's unique bus name, the user id it runs under and the watched
// well-known names it owned when the notification arrived (a sender may quit right after posting).
struct BusSender {
    std::string uniqueName;
    std::optional<std::uint32_t> uid;
    std::vector<std::string> ownedNames;
    bool operator==(const BusSender&) const = default;
};

struct BusNotification {
    std::string name;
    BusUserInfo userInfo;
    BusSender sender;
};

// A notice for the desktop's notification service ("org.freedesktop.Notifications" on the session bus).
struct DesktopNotice {
    std::string appName;
    std::string summary;
    std::string body;
    std::string icon;  // a theme's icon name or a file's URI; empty: the service's own
    // The id of the sender's desktop entry (the "desktop-entry" hint), by which the desktop files the
    // notice under its program and its settings; empty: no hint.
    std::string desktopEntry;
};

// Cross-process notifications with their senders and well-known names: D-Bus signals of the interface
// "com.kavo.LumoraCenter.Notify" whose member is the notification name and whose one argument is the
// user information, a{ss} when every value is text and a{sv} otherwise. Thread-safe.
class MessageBus {
public:
    using Observer = std::function<void(const BusNotification& notification)>;
    using ObserverId = std::uint64_t;

    virtual ~MessageBus() = default;

    virtual bool post(const std::string& name, const BusUserInfo& userInfo) = 0;
    // Each notification of that name runs the observer on `queue`, with its sender.
    virtual ObserverId observe(const std::string& name, std::shared_ptr<DispatchQueue> queue,
                               Observer observer) = 0;
    // Like observe(), with only the entries under `keys` in each notification's user information: the
    // others are passed over unread, so what a stranger adds to a notification costs nothing to copy.
    virtual ObserverId observeKeys(const std::string& name, std::set<std::string> keys,
                                   std::shared_ptr<DispatchQueue> queue, Observer observer);
    // Like observe(), for the notifications of the current owner of the well-known name `senderName`
    // only, with its user id: the bus drops anyone else's before reading them or asking about their
    // sender, so a stranger posting without end costs this process nothing. The name is watched.
    virtual ObserverId observeFrom(const std::string& name, const std::string& senderName,
                                   std::shared_ptr<DispatchQueue> queue, Observer observer);
    virtual void removeObserver(ObserverId id) = 0;

    // Claims a well-known name for this connection; false when another holds it or the bus refuses.
    virtual bool claimName(const std::string& name) = 0;
    // Follows the owner of a well-known name from now on, so that each arriving notification tells
    // whether its sender owned it (BusSender::ownedNames).
    virtual void watchName(const std::string& name) = 0;
    // The current owner of a well-known name, with its user id; nothing when the name has none.
    virtual std::optional<BusSender> ownerOf(const std::string& name) = 0;
    // Runs `changed` on `queue` each time the well-known name gets an owner (true) or loses its owner
    // (false); a hand-over from one owner to the next is no change. Ended like any observer, with
    // removeObserver(). This base never tells of one.
    virtual ObserverId observeOwner(const std::string& name, std::shared_ptr<DispatchQueue> queue,
                                    std::function<void(bool owned)> changed);
    // Waits until the name has an owner; false at the time-out.
    virtual bool waitForOwner(const std::string& name, std::chrono::milliseconds timeout);
    // Returns true once the owner of the name has handled what this connection sent before the call:
    // a round trip to the owner's own connection, which answers its messages in order. False without
    // an owner or after `timeout`. A sender that ends right after posting is then still there while a
    // receiver asks the bus who sent it.
    virtual bool waitUntilOwnerHandled(const std::string& name, std::chrono::milliseconds timeout);
    // The process id of the connection with that unique name; nothing when the bus cannot tell.
    virtual std::optional<std::int64_t> processIdOf(const std::string& uniqueName);
    virtual std::string uniqueName() const = 0;
    // Hands the notice to the desktop's notification service without waiting for it; `done` runs once,
    // on a thread of the bus's, true when the service took the notice, false when the bus has no such
    // service, it refused or it did not answer within kDesktopNoticeTimeout. This base has none.
    virtual void notifyDesktop(const DesktopNotice& notice, std::function<void(bool shown)> done);
    static constexpr std::chrono::milliseconds kDesktopNoticeTimeout{5000};

    // False once the connection to the bus is gone (the bus ended or closed it, as at a logout): from
    // then on nothing arrives, every post and question fails at once, and no connection comes back.
    // This base never loses its connection.
    virtual bool connected() const;
    // Runs `lost` once on `queue` when the connection is gone; posted at once when it is gone already.
    // Ended like any observer, with removeObserver().
    virtual ObserverId observeConnectionLoss(std::shared_ptr<DispatchQueue> queue, std::function<void()> lost);
};

// The process's one connection to the session bus, made on first use; null without a session bus.
std::shared_ptr<MessageBus> sessionMessageBus();

// The user id of this process, as senders are compared with it.
std::uint32_t currentUserId();

// A bus within this process. Its own posts carry its unique name and user id; tests post as any
// sender with postAs() and give names to any owner with setOwner().
class SimulatedMessageBus final : public MessageBus {
public:
    explicit SimulatedMessageBus(std::string uniqueName = ":sim.1");

    bool post(const std::string& name, const BusUserInfo& userInfo) override;
    ObserverId observe(const std::string& name, std::shared_ptr<DispatchQueue> queue,
                       Observer observer) override;
    void removeObserver(ObserverId id) override;
    bool claimName(const std::string& name) override;
    void watchName(const std::string&) override {}
    std::optional<BusSender> ownerOf(const std::string& name) override;
    ObserverId observeOwner(const std::string& name, std::shared_ptr<DispatchQueue> queue,
                            std::function<void(bool owned)> changed) override;
    std::string uniqueName() const override { return uniqueName_; }
    bool connected() const override;
    ObserverId observeConnectionLoss(std::shared_ptr<DispatchQueue> queue, std::function<void()> lost) override;

    // The bus goes away, as the session's does at a logout: the loss observers run, posts fail,
    // nothing more is delivered.
    void disconnect();

    void postAs(const BusSender& sender, const std::string& name, const BusUserInfo& userInfo);
    void setOwner(const std::string& name, std::optional<BusSender> owner);
    // Every notification posted so far, in order.
    std::vector<BusNotification> posted() const;

private:
    struct Entry {
        ObserverId id;
        std::string name;
        std::shared_ptr<DispatchQueue> queue;
        std::shared_ptr<Observer> observer;
    };
    std::string uniqueName_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::map<std::string, BusSender> owners_;
    std::vector<BusNotification> posted_;
    std::map<ObserverId, std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> lossObservers_;
    struct OwnerObserver {
        std::string name;
        std::shared_ptr<DispatchQueue> queue;
        std::function<void(bool owned)> changed;
    };
    std::map<ObserverId, OwnerObserver> ownerObservers_;
    bool connected_ = true;
    ObserverId nextId_ = 1;
};

}  // namespace lumora::platform
