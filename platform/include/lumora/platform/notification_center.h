#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumora/platform/dispatch.h"

namespace lumora::platform {

using NotificationUserInfo = std::map<std::string, std::string>;

// Notifications between the processes of one user: a name and a dictionary of texts. Observers are
// called on the main queue, after post() returned, in observation order. Thread-safe.
class NotificationCenter {
public:
    using Observer = std::function<void(const std::string& name, const NotificationUserInfo& userInfo)>;
    using ObserverId = std::uint64_t;

    virtual ~NotificationCenter() = default;

    // False when the notification could not be sent (no bus, a name the transport cannot carry).
    virtual bool post(const std::string& name, const NotificationUserInfo& userInfo) = 0;
    virtual ObserverId addObserver(const std::string& name, Observer observer) = 0;
    virtual void removeObserver(ObserverId id) = 0;
};

// Observers by id and name, shared by the implementations. Always held by a shared_ptr, so that a
// delivery still queued when its centre goes away finds nothing to call.
class ObserverList : public std::enable_shared_from_this<ObserverList> {
public:
    // Deliveries go to `mainQueue`; none: the process's main queue at the time of delivery.
    explicit ObserverList(std::shared_ptr<DispatchQueue> mainQueue = nullptr)
        : mainQueue_(std::move(mainQueue)) {}

    NotificationCenter::ObserverId add(const std::string& name, NotificationCenter::Observer observer);
    // The name of the removed observer, or empty when there was none.
    std::string remove(NotificationCenter::ObserverId id);
    bool hasObservers(const std::string& name) const;
    // Delivers on the list's main queue; an observer removed meanwhile is not called.
    void deliver(const std::string& name, const NotificationUserInfo& userInfo) const;

private:
    struct Entry {
        NotificationCenter::ObserverId id;
        std::string name;
        std::shared_ptr<NotificationCenter::Observer> observer;
    };
    std::shared_ptr<DispatchQueue> mainQueue_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    NotificationCenter::ObserverId nextId_ = 1;
};

// Delivers within this process only: the simulation of the cross-process centre.
class InProcessNotificationCenter final : public NotificationCenter {
public:
    // Observers are called on `mainQueue`; none: the process's main queue.
    explicit InProcessNotificationCenter(std::shared_ptr<DispatchQueue> mainQueue = nullptr)
        : observers_(std::make_shared<ObserverList>(std::move(mainQueue))) {}

    bool post(const std::string& name, const NotificationUserInfo& userInfo) override;
    ObserverId addObserver(const std::string& name, Observer observer) override;
    void removeObserver(ObserverId id) override;

private:
    std::shared_ptr<ObserverList> observers_;
};

// D-Bus signals on the user's session bus: interface "com.kavo.LumoraCenter.Notify", member = the
// notification name, one argument a{ss} with the user information. Reads on a thread of its own and
// hands notifications to the main queue. Null when no session bus can be reached.
std::unique_ptr<NotificationCenter> makeSessionBusNotificationCenter();

inline constexpr const char* kNotificationInterface = "com.kavo.LumoraCenter.Notify";
inline constexpr const char* kNotificationObjectPath = "/com/kavo/LumoraCenter/Notify";

// A D-Bus member name: letters, digits and "_", not starting with a digit, 1 to 255 characters.
bool isValidNotificationName(const std::string& name);

}  // namespace lumora::platform
