#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/message_bus.h"

namespace lumora::veyra {

inline constexpr const char* kLCXToVeyra = "VeyraMessageFromLCX";  // to the host application
inline constexpr const char* kVeyraToLCX = "VeyraResponseToLCX";   // from it
// The bus name that the host application's relay owns.
inline constexpr const char* kHostBusName = "com.kavo.LumoraCenter.VeyraHost";
// The environment variable that gives the host application the unique bus name of the application
// that started it: the host ends when that name leaves the bus.
inline constexpr const char* kApplicationBusNameVariable = "LUMORA_APPLICATION_BUS_NAME";

// What the channel's receiver does with the host's unsolicited "SetDeviceMonitoring".
class DeviceMonitoringReceiver {
public:
    virtual ~DeviceMonitoringReceiver() = default;
    virtual void setDeviceMonitoring(bool enabled) = 0;
};

// The message channel between the glasses plug-in and the glasses' host application over the
// session message bus. Posts from any thread; replies and "SetDeviceMonitoring" are handled on the
// main queue given at construction, and only when they come from the current owner of
// kHostBusName running under this process's user id.
class VeyraIPC {
public:
    using Completion = std::function<void(std::optional<std::string> reply)>;
    // A request the host never answers (it quit, or dropped the message) ends with none after this.
    static constexpr std::chrono::milliseconds kReplyTimeLimit{10'000};

    VeyraIPC(std::shared_ptr<platform::MessageBus> bus, std::shared_ptr<platform::DispatchQueue> mainQueue);
    ~VeyraIPC();
    VeyraIPC(const VeyraIPC&) = delete;
    VeyraIPC& operator=(const VeyraIPC&) = delete;

    // The process's channel over its session bus (an in-process bus where there is none) and its
    // main queue, created on first use.
    static VeyraIPC& shared();

    // A command: {"method", "param"}.
    void post(const std::string& method, const std::string& param);
    // A request with a fresh upper-case UUID as "requestId"; `completion` runs once, on the main
    // queue, with the reply's "reply" text (none when the reply has no text there, or when no reply
    // came within kReplyTimeLimit).
    void postWaitResponse(const std::string& method, const std::string& param, Completion completion);
    // The receiver of "SetDeviceMonitoring", replacing any earlier one; held weakly.
    void setPluginInstance(std::weak_ptr<DeviceMonitoringReceiver> receiver);

    // The observer of "VeyraResponseToLCX"; call on the main queue.
    void handleResponse(const platform::BusNotification& notification);

    // Waits until the relay of the host application with that process id owns the host's bus name;
    // false at the time-out. Another process holding the name (a host left from an earlier start)
    // is not the one waited for.
    bool waitForHost(std::int64_t processId, std::chrono::milliseconds timeout);
    // Waits until no process holds the host's bus name, so that a host started next can claim it;
    // false at the time-out.
    bool waitForNoHost(std::chrono::milliseconds timeout);

    std::size_t pendingRequestCount() const;

private:
    bool fromHost(const platform::BusSender& sender) const;
    // Asks for the host name's owner until `done` holds or the time is up.
    bool pollHostName(std::chrono::milliseconds timeout,
                      const std::function<bool(const std::optional<platform::BusSender>&)>& done);
    // The pending request's completion, removed; none when it is unknown or already answered.
    Completion takeCompletion(const std::string& requestId);

    std::shared_ptr<platform::MessageBus> bus_;
    std::shared_ptr<platform::DispatchQueue> mainQueue_;
    platform::MessageBus::ObserverId observerId_ = 0;
    mutable std::mutex lock_;  // guards responseHandlers_ and receiver_
    std::map<std::string, Completion> responseHandlers_;
    std::weak_ptr<DeviceMonitoringReceiver> receiver_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for the time limits still queued
};

}  // namespace lumora::veyra
