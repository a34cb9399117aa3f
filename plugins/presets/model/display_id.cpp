/*
 * Looks up a device's display number in its information map and yields nothing when it cannot be
 * had.
 */
#include "model/display_id.h"

#include "lumora/monitor/display_listing.h"

namespace lumora::presets {

std::optional<std::uint32_t> displayIdOf(const sdk::LumoraDevice* device) {
    if (!device) {
        return std::nullopt;
    }
    const auto& information = device->deviceInformation();
    const auto found = information.find("DisplayId");
    // A leading minus is turned away before the parser sees the text.
    if (found == information.end() || found->second.starts_with('-')) {
        return std::nullopt;
    }
    return sdk::parseUnsigned32(found->second, 10);
}

}  // namespace lumora::presets
