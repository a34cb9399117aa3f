#include "lumora/platform/sim/sim_desktop.h"

#include "lumora/platform/display_settings.h"
#include "lumora/platform/screen_capture.h"
#include "lumora/platform/sim/simulated_screen_capture.h"
#include "lumora/platform/virtual_displays.h"

namespace lumora::platform::sim {

std::optional<std::string> buildCapture(DesktopBuild&) {
    auto simulation = processSimulatedScreenCapture();
    if (!simulation) return "no simulated screen set is named (LUMORA_SIM_SCREENS)";
    setProcessScreenCapture(std::move(simulation));
    return std::nullopt;
}

std::optional<std::string> buildCaptureStandIn(DesktopBuild& build) {
    // Our own virtual displays are captured where the desktop's monitors are not.
    setProcessScreenCapture(withOwnVirtualDisplays(build, unavailableScreenCapture(build.chosen.reason)));
    return std::nullopt;
}

std::optional<std::string> buildVirtualDisplaysStandIn(DesktopBuild& build) {
    // No desktop here adds one (X11): a creation fails with the reason, never as a simulated display
    // that appears nowhere.
    setProcessVirtualDisplays(unavailableVirtualDisplays(build.chosen.reason));
    build.end = [] { setProcessVirtualDisplays(nullptr); };
    return std::nullopt;
}

std::optional<std::string> buildDisplaySettings(DesktopBuild& build) {
    build.displaySettings = SimulatedDisplaySettings::followingRegistry();
    return std::nullopt;
}

std::optional<std::string> buildDisplaySettingsStandIn(DesktopBuild& build) {
    build.displaySettings = SimulatedDisplaySettings::followingRegistry(build.chosen.reason);
    return std::nullopt;
}

}  // namespace lumora::platform::sim
