#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumora/platform/desktop/desktop_steps.h"
#include "lumora/platform/desktop_layout.h"

// What the system's own services build of the desktop's: the DRM registry's screen layout, whichever
// backend places the screens, and colord's profiles.
namespace lumora::platform::drm {

// The display registry takes the screens' bounds from `layout` (with none it keeps its side-by-side
// guess, and its log line says which) until the service ends.
void followLayout(DesktopBuild& build, std::shared_ptr<DesktopLayout> layout);

// The registry's connectors with their numbers, for a display configuration to number its outputs by.
std::vector<std::pair<ConnectorIdentity, std::uint32_t>> registryConnectors();

// The registry's guess: no desktop's places.
std::optional<std::string> buildScreenLayoutStandIn(DesktopBuild& build);
// The compositor's places as the program's toolkit hears of them.
std::optional<std::string> buildCompositorScreens(DesktopBuild& build);

}  // namespace lumora::platform::drm

namespace lumora::platform::colord {

std::optional<std::string> buildColorProfiles(DesktopBuild& build);

}  // namespace lumora::platform::colord
