#include "lumora/platform/x11/x11_display_areas.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "lumora/platform/x11/x11_randr_configuration.h"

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

namespace {

std::optional<DisplayBounds> clippedTo(const DisplayBounds& root, const DisplayBounds& b) {
    const double left = std::max(b.x, root.x);
    const double top = std::max(b.y, root.y);
    const double right = std::min(b.x + b.width, root.x + root.width);
    const double bottom = std::min(b.y + b.height, root.y + root.height);
    if (right <= left || bottom <= top) return std::nullopt;
    return DisplayBounds{left, top, right - left, bottom - top};
}

// RandR's outputs with a picture, numbered by the registry's connectors where one shows it (by EDID,
// then by name), else by the output's name, as the display configuration lists and places them. A
// numbered output shows the registry's name of its display (the one its EDID gives).
std::vector<X11DisplayConfiguration::PlacedOutput> randrOutputs(const std::shared_ptr<X11Connection>& connection,
                                                                const std::vector<OnlineDisplay>& registryDisplays) {
    auto calls = makeXcbRandrCalls(connection);
    if (!calls) return {};
    std::vector<std::pair<ConnectorIdentity, std::uint32_t>> connectors;
    for (const auto& display : registryDisplays) {
        connectors.push_back(
            {{std::filesystem::path(display.connection).filename().string(), display.edid}, display.displayId});
    }
    X11DisplayConfiguration randr(std::move(calls), [connectors] { return connectors; }, {});
    return randr.placedOutputs().value_or(std::vector<X11DisplayConfiguration::PlacedOutput>{});
}


}  // namespace

std::vector<DesktopDisplay> x11DisplayAreas(const std::shared_ptr<X11Connection>& connection,
                                            const std::vector<OnlineDisplay>& registryDisplays) {
    if (!connection) return {};
    const auto root = x11RootBounds(*connection);
    if (!root) return {};
    const auto outputs = randrOutputs(connection, registryDisplays);
    const X11DisplayConfiguration::PlacedOutput* primary = nullptr;
    for (const auto& output : outputs) {
        if (output.primary) primary = &output;
    }
    // The registry's displays that the desktop shows (its RandR monitors or outputs): a connector it
    // does not show has a place of the registry's guessing and must not number a screen twice.
    std::vector<DesktopDisplay> areas;
    for (const auto& display : registryDisplays) {
        if (!display.onDesktop) continue;
        if (const auto area = clippedTo(*root, display.bounds)) {
            areas.push_back({display.displayId, *area, display.listingName,
                             primary && area->contains(primary->bounds.x, primary->bounds.y)});
        }
    }
    // RandR's outputs on no part of those (all of them without the registry's): an output that no
    // connector matched, numbered from its name as the listing numbers it.
    std::map<std::uint32_t, std::string> names;
    for (const auto& display : registryDisplays) {
        if (!display.listingName.empty()) names[display.displayId] = display.listingName;
    }
    const std::size_t fromRegistry = areas.size();
    for (const auto& output : outputs) {
        const auto area = clippedTo(*root, output.bounds);
        if (!area) continue;
        const bool covered = std::any_of(areas.begin(), areas.begin() + static_cast<std::ptrdiff_t>(fromRegistry),
                                         [&](const DesktopDisplay& shown) { return clippedTo(shown.bounds, *area).has_value(); });
        if (covered) continue;
        const auto name = names.find(output.displayID);
        areas.push_back({output.displayID, *area, name != names.end() ? name->second : "RandR output " + output.name,
                         output.primary});
    }
    if (areas.empty()) {
        areas.push_back({kX11ScreenDisplayId, *root, "X screen"});
    }
    return areas;
}

}  // namespace lumora::platform
