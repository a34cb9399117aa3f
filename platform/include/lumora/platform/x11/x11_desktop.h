#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lumora/platform/desktop/desktop_steps.h"

namespace lumora::platform {
class X11Connection;
}  // namespace lumora::platform

namespace lumora::platform::x11 {

// What an X11 session offers: where our window could be on its server (an X11 session, or the override
// naming x11), the one X connection is opened and asked whether a window manager answers.
std::shared_ptr<LaterDesktopFact> probeDesktop(DesktopProbe& probe);

// The opening's one X connection (opened at the first ask); null where no X server answers on DISPLAY.
std::shared_ptr<X11Connection> sharedConnection(DesktopOwner& owner, std::string* why = nullptr);

// Each over the one connection.
std::optional<std::string> buildKeys(DesktopBuild& build);
std::optional<std::string> buildMediaKeys(DesktopBuild& build);
std::optional<std::string> buildPointer(DesktopBuild& build);
std::optional<std::string> buildWindowControl(DesktopBuild& build);
std::optional<std::string> buildScreenLayout(DesktopBuild& build);
std::optional<std::string> buildDisplayConfiguration(DesktopBuild& build);
std::optional<std::string> buildCapture(DesktopBuild& build);
std::optional<std::string> buildHostDesktop(DesktopBuild& build);

}  // namespace lumora::platform::x11
