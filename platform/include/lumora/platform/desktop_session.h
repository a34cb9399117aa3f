#pragma once

#include <functional>

namespace lumora::platform {

// Which kind of desktop session the process runs in, from its environment: X11 when XDG_SESSION_TYPE
// says "x11" or says nothing and DISPLAY is set; Wayland when it says "wayland" or only WAYLAND_DISPLAY
// is set; none otherwise (a console, a test, an offscreen run). A Wayland session lets no program
// watch or take other programs' keys, pointer or windows, so the pages say what needs X11.
enum class DesktopSessionType { none, x11, wayland };
DesktopSessionType desktopSessionType();
// The same over a given environment lookup, for tests.
DesktopSessionType desktopSessionType(const std::function<const char*(const char*)>& environment);

}  // namespace lumora::platform
