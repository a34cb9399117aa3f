#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lumora/platform/display_registry.h"
#include "lumora/platform/host_desktop.h"
#include "lumora/platform/x11/x11_connection.h"

namespace lumora::platform {

// The display id of the whole X screen, for a session whose registry lists no display on it (Xvfb, a
// remote server, a machine without DRM connectors).
inline constexpr std::uint32_t kX11ScreenDisplayId = 1;

// The root window's size now (it follows the server's screen changes); nothing when it does not answer.
std::optional<DisplayBounds> x11RootBounds(const X11Connection& connection);

// The displays of the X screen in root-window coordinates: the registry's online displays that the
// desktop shows (OnlineDisplay::onDesktop), in its order, each clipped to the root window (one wholly
// outside it is left out). Where none lies on it, RandR's outputs that show a picture, numbered as the
// display configuration numbers them (X11DisplayConfiguration: the registry's number of the connector
// that shows the output, else the number of the output's name, stable across calls), so that the
// screens' listing and placement, capture and the pointer name one display alike; the whole root
// window as kX11ScreenDisplayId only without RandR. The display holding the primary output's corner is
// marked primary. Empty when the server does not answer.
std::vector<DesktopDisplay> x11DisplayAreas(const std::shared_ptr<X11Connection>& connection,
                                            const std::vector<OnlineDisplay>& registryDisplays);

}  // namespace lumora::platform
