#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/display_registry.h"

namespace lumora::sdk {

// One registry record: a display connection with its I2C channel (the "AV service") when it has one.
using IOregService = platform::RegistryRecord;

// A candidate pairing of a display with a registry record.
struct SiliconService {
    std::uint32_t displayID = 0;
    std::shared_ptr<platform::I2CChannel> service;
    int serviceLocation = 0;
    bool discouraged = false;  // never set; kept for the binding's log line
    bool dummy = false;        // the record is a display emulator plug ("AOC" "28E850")
    IOregService serviceDetails;
    int matchScore = 0;
};

// A piece of the EDID UUID the score compares: four upper-case hex digits expected at `loc`.
struct KeyLoc {
    std::string key;
    int loc = 0;
};

// The four pieces the display's information predicts for its EDID UUID; empty when any of the six
// numbers is missing.
std::vector<KeyLoc> edidUuidKeys(const platform::DisplayInformation& info);

// How well a registry record matches a display's information dictionary, 0 to 16; 0 without one.
int ioregMatchScore(const std::optional<platform::DisplayInformation>& info, const IOregService& record);

// The registry's records in walk order.
std::vector<IOregService> collectIoregServices(platform::DisplayRegistry& registry);

using DisplayInformationLookup = std::function<std::optional<platform::DisplayInformation>(std::uint32_t)>;

// The best pairings, highest score first: at most one per display and one per service location; a
// pairing that scores 0 is never made.
std::vector<SiliconService> matchServices(const std::vector<std::uint32_t>& displayIDs,
                                          const std::vector<IOregService>& records,
                                          const DisplayInformationLookup& information);

}  // namespace lumora::sdk
