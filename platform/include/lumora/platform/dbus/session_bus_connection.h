#pragma once

#include <memory>

namespace sdbus {
class IConnection;
}

namespace lumora::platform {

// The process's one session-bus connection (the one sessionMessageBus() speaks over), for the platform's
// own clients of the desktop's services on that bus; its reader is a thread of its own, where signal
// handlers run. Null without a session bus.
std::shared_ptr<sdbus::IConnection> sessionBusConnection();

}  // namespace lumora::platform
