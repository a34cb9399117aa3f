#pragma once

// GNOME's compositor services on the session bus as this folder's clients call them: their names, the
// one bound on a call and the reason a refused call gives. Internal to platform/gnome.
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "lumora/platform/desktop/desktop_choice.h"

namespace lumora::platform::mutter {

// The services' names as the desktop chooser looks for them on the bus.
inline constexpr const char* kDisplayConfigService = kMutterDisplayConfigService;
inline constexpr const char* kDisplayConfigPath = "/org/gnome/Mutter/DisplayConfig";
inline constexpr const char* kDisplayConfigInterface = "org.gnome.Mutter.DisplayConfig";

inline constexpr const char* kScreenCastService = kMutterScreenCastService;
inline constexpr const char* kScreenCastPath = "/org/gnome/Mutter/ScreenCast";
inline constexpr const char* kScreenCastInterface = "org.gnome.Mutter.ScreenCast";
inline constexpr const char* kScreenCastSessionInterface = "org.gnome.Mutter.ScreenCast.Session";
inline constexpr const char* kScreenCastStreamInterface = "org.gnome.Mutter.ScreenCast.Stream";

inline constexpr const char* kRemoteDesktopService = "org.gnome.Mutter.RemoteDesktop";
inline constexpr const char* kRemoteDesktopPath = "/org/gnome/Mutter/RemoteDesktop";
inline constexpr const char* kRemoteDesktopInterface = "org.gnome.Mutter.RemoteDesktop";
inline constexpr const char* kRemoteDesktopSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

// The screen cast's "cursor-mode": the pointer drawn into the pictures, or sent beside them as
// metadata that tells its place.
inline constexpr std::uint32_t kCursorEmbedded = 1;
inline constexpr std::uint32_t kCursorMetadata = 2;

// Mutter answers at once; a mode set behind ApplyMonitorsConfig takes it under a second.
inline constexpr auto kCallTimeout = std::chrono::seconds(5);

// The desktop's own words: the error's message, else its name.
inline std::string reasonOf(const sdbus::Error& error) {
    return error.getMessage().empty() ? error.getName() : error.getMessage();
}

}  // namespace lumora::platform::mutter
