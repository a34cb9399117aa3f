#pragma once

#include <optional>
#include <string>

#include "lumora/platform/desktop/desktop_steps.h"

// The simulation's services of the desktop, and the stand-ins where no backend serves one: each says
// why (the service's reason).
namespace lumora::platform::sim {

// The named simulated screen set's pictures.
std::optional<std::string> buildCapture(DesktopBuild& build);
// Capture that fails with the reason.
std::optional<std::string> buildCaptureStandIn(DesktopBuild& build);
// Where no desktop adds virtual displays: every creation refused with the choice's reason.
std::optional<std::string> buildVirtualDisplaysStandIn(DesktopBuild& build);
// Every display turns in memory.
std::optional<std::string> buildDisplaySettings(DesktopBuild& build);
// Each display says why it cannot turn.
std::optional<std::string> buildDisplaySettingsStandIn(DesktopBuild& build);

}  // namespace lumora::platform::sim
