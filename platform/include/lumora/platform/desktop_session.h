#pragma once

#include <functional>

namespace lumora::platform {

// Which kind of desktop session the process runs in, from its environment: X11 when XDG_SESSION_TYPE
// says "x11" or says nothing and DISPLAY is set; Wayland when it says "wayland" or only WAYLAND_DISPLAY
// is set; none otherwise (a console, a test, an offscreen run). One of the facts the desktop's chooser
// reads (platform/desktop); nothing above platform/ asks it: pages read what the services can do.
enum class DesktopSessionType { none, x11, wayland };
DesktopSessionType desktopSessionType();
// The same over a given environment lookup, for tests.
DesktopSessionType desktopSessionType(const std::function<const char*(const char*)>& environment);

}  // namespace lumora::platform
