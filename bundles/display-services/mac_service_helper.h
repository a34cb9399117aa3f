#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lumora/platform/message_bus.h"
#include "lumora/platform/serial_queue.h"

namespace lumora::macservice {

using MessageCallback = void (*)(const char* method, const char* param, char* reply);
using DebugCallback = void (*)(const char* text);

inline constexpr const char* kLCXToVeyra = "VeyraMessageFromLCX";
inline constexpr const char* kVeyraToLCX = "VeyraResponseToLCX";
// The main application's name on the bus, and the relay's.
inline constexpr const char* kApplicationBusName = "com.kavo.LumoraCenter";
inline constexpr const char* kRelayBusName = "com.kavo.LumoraCenter.VeyraHost";
inline constexpr std::size_t kReplyBufferSize = 2048;

// An inbound message as the relay reads it: a text "method" (else it is no message), "param" when it is
// text (else empty) and "requestId" of any type when present.
struct RelayMessage {
    std::string method;
    std::string param;
    std::optional<platform::BusValue> requestId;
};
std::optional<RelayMessage> decodeRelayMessage(const platform::BusUserInfo& userInfo);

// The relay between the glasses plug-in and the host: inbound messages are handled one at a time on the
// relay's own thread and handed to the host's callback; requests are answered with the callback's
// reply. Only messages from the current owner of the application's bus name under our user id are
// taken. Made once; once stopped it never runs again.
class MacServiceHelper {
public:
    // A callback given here is in place before the relay claims its name, so no request the
    // application sends on seeing the name is answered before the host could hear it.
    explicit MacServiceHelper(std::shared_ptr<platform::MessageBus> bus, MessageCallback callback = nullptr);
    ~MacServiceHelper();
    MacServiceHelper(const MacServiceHelper&) = delete;
    MacServiceHelper& operator=(const MacServiceHelper&) = delete;

    // The process's relay over the session bus (an in-process bus without one), made on first use;
    // `firstCallback` is the host's callback when this first use is the one that registers it.
    static MacServiceHelper& shared(MessageCallback firstCallback = nullptr);
    // True once shared() made the process's relay.
    static bool sharedExists();

    void registerLCXMessageCallback(MessageCallback callback) { callback_.store(callback); }
    void registerDebugCallback(DebugCallback callback) { debugCallback_.store(callback); }
    // Posts a message of the host's own to the plug-in; works whether or not the relay runs.
    void sendToLCXCommand(const std::string& method, const std::string& param);
    void stopObserverThread();

    // One inbound notification, on the relay's thread.
    void processLCXCommand(const platform::BusNotification& notification);

private:
    bool fromApplication(const platform::BusSender& sender) const;

    std::shared_ptr<platform::MessageBus> bus_;
    std::atomic<MessageCallback> callback_{nullptr};
    std::atomic<DebugCallback> debugCallback_{nullptr};  // stored only
    std::atomic<bool> shouldStopThread_{false};
    char buffer_[kReplyBufferSize] = {};
    std::mutex stopping_;
    std::shared_ptr<platform::SerialQueue> observerThread_;
    platform::MessageBus::ObserverId observer_ = 0;
};

}  // namespace lumora::macservice
