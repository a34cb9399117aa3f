/*
 * Connects the parts of a desktop build to the process-wide display registry and colour profiles.
 * The two screen builders differ only in the layout they pass to followLayout, which also leaves a
 * closing step in the build. Each builder returns nothing when it is done, or a text saying why it
 * did not apply.
 */
#include "lumora/platform/linux/linux_desktop.h"

#include "lumora/platform/color_profiles.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/linux/colord_color_profiles.h"
#include "lumora/platform/linux/drm_display_registry.h"

namespace lumora::platform::drm {

void followLayout(DesktopBuild& build, std::shared_ptr<DesktopLayout> layout) {
    auto registry = std::dynamic_pointer_cast<DrmDisplayRegistry>(displayRegistry());
    // With another kind of registry nothing is attached and build.end stays as it was, yet the
    // builders still report no reason.
    if (!registry) return;
    registry->setDesktopLayout(std::move(layout), build.logLines("DisplayRegistry"));
    // Its source's connection ends after this.
    build.end = [registry] { registry->setDesktopLayout(nullptr); };
}

std::vector<std::pair<ConnectorIdentity, std::uint32_t>> registryConnectors() {
    const auto registry = std::dynamic_pointer_cast<DrmDisplayRegistry>(displayRegistry());
    return registry ? registry->connectedConnectors()
                    : std::vector<std::pair<ConnectorIdentity, std::uint32_t>>{};
}

std::optional<std::string> buildScreenLayoutStandIn(DesktopBuild& build) {
    // The null layout still gives the registry its log lines and sets the closing step.
    followLayout(build, nullptr);
    return std::nullopt;
}

std::optional<std::string> buildCompositorScreens(DesktopBuild& build) {
    if (!build.request.compositorLayout) return "the program does not follow the compositor's screens";
    followLayout(build, build.request.compositorLayout);
    return std::nullopt;
}

}  // namespace lumora::platform::drm

namespace lumora::platform::colord {

std::optional<std::string> buildColorProfiles(DesktopBuild& build) {
    // Checked first because the log is dereferenced below.
    if (!build.request.log) return "the program gave colord no log";
    setSystemColorProfiles(std::make_shared<ColordColorProfiles>(drmColorDisplays(), *build.request.log));
    return std::nullopt;
}

}  // namespace lumora::platform::colord
