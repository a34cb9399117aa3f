#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sdbus {
class IConnection;
class IProxy;
class MethodCall;
}  // namespace sdbus

namespace lumora::platform {

// The process's one session-bus connection (the one sessionMessageBus() speaks over), for the platform's
// own clients of the desktop's services on that bus; its reader is a thread of its own, where signal
// handlers run. Null without a session bus.
std::shared_ptr<sdbus::IConnection> sessionBusConnection();

// The unique name that owns `name` on `connection`'s bus; none when nobody owns it or the bus cannot say.
std::optional<std::string> busNameOwner(sdbus::IConnection& connection, const std::string& name);

// Calls `method` of `interface` on `proxy`'s object without waiting for the answer: `arguments` writes
// the call's arguments, and `answered` is told on the bus's thread whether an answer without an error
// came (the answer's own values are not read). False, and `answered` never told, when the call could
// not be sent.
bool callWithoutWaiting(sdbus::IProxy& proxy, const std::string& interface, const std::string& method,
                        std::chrono::microseconds timeout,
                        const std::function<void(sdbus::MethodCall&)>& arguments,
                        std::function<void(bool answered)> answered);

}  // namespace lumora::platform
