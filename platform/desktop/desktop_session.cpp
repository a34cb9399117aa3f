/*
 * Works out the display server of the session from environment variables, asked for through a
 * lookup the caller passes in, with the process's own environment as the default.
 */
#include "lumora/platform/desktop_session.h"

#include <cstdlib>
#include <string_view>

namespace lumora::platform {

DesktopSessionType desktopSessionType(const std::function<const char*(const char*)>& environment) {
    const auto value = [&environment](const char* name) {
        const char* text = environment(name);
        return std::string_view(text ? text : "");
    };
    const auto type = value("XDG_SESSION_TYPE");
    if (type == "wayland") return DesktopSessionType::wayland;
    // An x11 session without DISPLAY is none, even if WAYLAND_DISPLAY is set; other types, such as
    // tty, fall through to the variables, DISPLAY first.
    if (type == "x11") return value("DISPLAY").empty() ? DesktopSessionType::none : DesktopSessionType::x11;
    if (!value("DISPLAY").empty()) return DesktopSessionType::x11;
    if (!value("WAYLAND_DISPLAY").empty()) return DesktopSessionType::wayland;
    return DesktopSessionType::none;
}

DesktopSessionType desktopSessionType() {
    return desktopSessionType([](const char* name) { return std::getenv(name); });
}

}  // namespace lumora::platform
