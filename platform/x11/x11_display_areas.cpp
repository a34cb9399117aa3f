#include "lumora/platform/x11/x11_display_areas.h"

#include <algorithm>
#include <cstdlib>

#include "xcb_support.h"

namespace lumora::platform {

std::optional<DisplayBounds> x11RootBounds(const X11Connection& connection) {
    xcb_connection_t* c = connection.connection();
    if (!c) return std::nullopt;
    const auto geometry =
        xcb::owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, connection.root()), nullptr));
    if (!geometry) return std::nullopt;
    return DisplayBounds{0, 0, static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
}

std::vector<DesktopDisplay> x11DisplayAreas(const X11Connection& connection,
                                            const std::vector<OnlineDisplay>& registryDisplays) {
    const auto root = x11RootBounds(connection);
    if (!root) return {};
    std::vector<DesktopDisplay> areas;
    for (const auto& display : registryDisplays) {
        const auto& b = display.bounds;
        const double left = std::max(b.x, root->x);
        const double top = std::max(b.y, root->y);
        const double right = std::min(b.x + b.width, root->x + root->width);
        const double bottom = std::min(b.y + b.height, root->y + root->height);
        if (right <= left || bottom <= top) continue;
        areas.push_back({display.displayId, {left, top, right - left, bottom - top}, display.listingName});
    }
    if (areas.empty()) {
        areas.push_back({kX11ScreenDisplayId, *root, "X screen"});
    }
    return areas;
}

}  // namespace lumora::platform
