#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lumora/platform/desktop/desktop_steps.h"

namespace lumora::platform {
class MutterDisplays;
class MutterScreenCast;
}  // namespace lumora::platform

namespace lumora::platform::gnome {

// What GNOME offers: its custom shortcut schemas (on Wayland), its display configuration and screen
// casts (their bus names' owners), and where GNOME Shell runs on Wayland, our extension's state.
std::shared_ptr<LaterDesktopFact> probeDesktop(DesktopProbe& probe);

// GNOME's display configuration, shared by the screens' places, the display configuration, capture, the
// virtual displays and the host's desktop; opened at the first ask, put back and ended at the end.
std::shared_ptr<MutterDisplays> sharedDisplays(DesktopBuild& build, std::string* why = nullptr);
// GNOME's screen casts over it, shared by capture and the virtual displays.
std::shared_ptr<MutterScreenCast> sharedScreenCasts(DesktopBuild& build, std::string* why = nullptr);

std::optional<std::string> buildScreenLayout(DesktopBuild& build);
std::optional<std::string> buildDisplayConfiguration(DesktopBuild& build);
std::optional<std::string> buildCapture(DesktopBuild& build);
std::optional<std::string> buildVirtualDisplays(DesktopBuild& build);
std::optional<std::string> buildHostDesktop(DesktopBuild& build);
std::optional<std::string> buildDesktopShortcuts(DesktopBuild& build);
// Through our GNOME Shell extension.
std::optional<std::string> buildShellPointer(DesktopBuild& build);
std::optional<std::string> buildShellWindowControl(DesktopBuild& build);

}  // namespace lumora::platform::gnome
