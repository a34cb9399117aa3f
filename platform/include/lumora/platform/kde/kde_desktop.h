#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lumora/platform/desktop/desktop_steps.h"

namespace lumora::platform::kde {

// What KDE Plasma offers, asked where XDG_CURRENT_DESKTOP names KDE on Wayland: whether its global
// shortcuts and KWin own their names on the session bus.
std::shared_ptr<LaterDesktopFact> probeDesktop(DesktopProbe& probe);

std::optional<std::string> buildKeys(DesktopBuild& build);
// Through our script in KWin, shared by both.
std::optional<std::string> buildPointer(DesktopBuild& build);
std::optional<std::string> buildWindowControl(DesktopBuild& build);
std::optional<std::string> buildHostDesktop(DesktopBuild& build);
// KWin's outputs through KDE's output protocols; its virtual outputs through our helper.
std::optional<std::string> buildDisplayConfiguration(DesktopBuild& build);
std::optional<std::string> buildVirtualDisplays(DesktopBuild& build);

}  // namespace lumora::platform::kde
