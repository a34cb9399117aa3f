#pragma once

#include <memory>
#include <optional>
#include <string>

namespace sdbus {
class IConnection;
}

namespace lumora::platform {

// The process's one session-bus connection (the one sessionMessageBus() speaks over), for the platform's
// own clients of the desktop's services on that bus; its reader is a thread of its own, where signal
// handlers run. Null without a session bus.
std::shared_ptr<sdbus::IConnection> sessionBusConnection();

// The unique name that owns `name` on `connection`'s bus; none when nobody owns it or the bus cannot say.
std::optional<std::string> busNameOwner(sdbus::IConnection& connection, const std::string& name);

}  // namespace lumora::platform
