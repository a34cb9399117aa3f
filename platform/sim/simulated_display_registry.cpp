/*
 * Presents a list of simulated screens in the two forms a display registry gives: online displays
 * and registry records. Both are built afresh on each call from a copy of the list, so the mutex
 * is not held while EDID data is parsed. The location text made from the display id is what ties
 * the two forms together.
 */
#include "lumora/platform/sim/simulated_display_registry.h"

#include <algorithm>

#include "lumora/platform/edid_facts.h"

namespace lumora::platform {

void SimulatedDisplayRegistry::setScreens(std::vector<SimulatedScreen> screens) {
    std::lock_guard lock(mutex_);
    screens_ = std::move(screens);
}

void SimulatedDisplayRegistry::addScreen(SimulatedScreen screen) {
    std::lock_guard lock(mutex_);
    screens_.push_back(std::move(screen));
}

bool SimulatedDisplayRegistry::removeScreen(std::uint32_t displayId) {
    std::lock_guard lock(mutex_);
    const auto before = screens_.size();
    // Erases every screen with this id, as addScreen() does not reject duplicates. The result is
    // false when none was found.
    std::erase_if(screens_, [&](const SimulatedScreen& screen) { return screen.displayId == displayId; });
    return screens_.size() != before;
}

std::vector<SimulatedScreen> SimulatedDisplayRegistry::screens() const {
    std::lock_guard lock(mutex_);
    return screens_;
}

std::string SimulatedDisplayRegistry::locationOf(std::uint32_t displayId) {
    // Display 3 gives "/sim/display@3".
    return "/sim/display@" + std::to_string(displayId);
}

std::vector<OnlineDisplay> SimulatedDisplayRegistry::onlineDisplays() {
    std::vector<OnlineDisplay> displays;
    for (const auto& screen : screens()) {
        OnlineDisplay display;
        display.displayId = screen.displayId;
        display.bounds = screen.bounds;
        display.builtIn = screen.builtIn;
        display.mirrorOf = screen.mirrorOf;
        display.connection = locationOf(screen.displayId);
        // A screen whose EDID cannot be parsed is still listed, with its id, bounds and connection
        // but without EDID data.
        if (const auto facts = parseEdidFacts(screen.edid)) {
            display.edid = screen.edid;
            fillOnlineDisplayFromEdid(display, *facts, locationOf(screen.displayId));
        }
        displays.push_back(std::move(display));
    }
    return displays;
}

std::vector<RegistryRecord> SimulatedDisplayRegistry::registryRecords() {
    std::vector<RegistryRecord> records;
    int ordinal = 0;
    for (const auto& screen : screens()) {
        auto record = registryRecordFromEdid(parseEdidFacts(screen.edid), locationOf(screen.displayId),
                                             !screen.builtIn);
        // Counts from 1 over all screens, built-in ones included, so it is a position in the list:
        // removing the first of three screens turns 2 and 3 into 1 and 2.
        record.serviceLocation = ++ordinal;
        // Only external screens carry their channel; a built-in one keeps the record's own
        // default.
        if (!screen.builtIn) {
            record.service = screen.channel;
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace lumora::platform
