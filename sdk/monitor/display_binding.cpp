/*
 * Pairs displays with registry records by scoring how well each combination agrees. matchServices
 * looks up each display's information, has ioregMatchScore rate it against each record, and then
 * hands out pairs from the highest score down, so a display and a service location are each used
 * at most once. The scoring rebuilds fragments of the record's EDID UUID from the display's own
 * fields and compares them at fixed positions.
 */
#include "lumora/monitor/display_binding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

namespace lumora::sdk {

namespace {

// Two upper-case hex digits of the value clamped to 0..255: 300 gives "FF" and -3 gives "00". The
// clamp is what keeps the text within the three-character buffer.
std::string hex2(std::int64_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(std::clamp<std::int64_t>(value, 0, 255)));
    return text;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The four characters at loc, or the text's last four when it is too short (the whole text when it
// has fewer than four).
std::string uuidPiece(const std::string& uuid, int loc) {
    const auto start = static_cast<std::size_t>(loc);
    if (uuid.size() >= start + 4) {
        return uuid.substr(start, 4);
    }
    return uuid.size() < 4 ? uuid : uuid.substr(uuid.size() - 4);
}

}  // namespace

// All six fields must be present, or there are no keys at all. The product goes low byte first:
// 0x1234 becomes "3412". Week 10 of 2020 becomes "0A1E", as the year counts from 1990. Sizes are
// divided by ten first, so 600 by 340 gives "3C22".
std::vector<KeyLoc> edidUuidKeys(const platform::DisplayInformation& info) {
    if (!info.yearOfManufacture || !info.weekOfManufacture || !info.vendorID || !info.productID ||
        !info.verticalImageSize || !info.horizontalImageSize) {
        return {};
    }
    char vendor[5];
    std::snprintf(vendor, sizeof vendor, "%04X",
                  static_cast<unsigned>(std::clamp<std::int64_t>(*info.vendorID, 0, 65535)));
    const auto product = std::clamp<std::int64_t>(*info.productID, 0, 65535);
    return {
        {vendor, 0},
        {hex2(product & 0xFF) + hex2(product >> 8), 4},
        {hex2(*info.weekOfManufacture) + hex2(*info.yearOfManufacture - 1990), 19},
        {hex2(*info.horizontalImageSize / 10) + hex2(*info.verticalImageSize / 10), 30},
    };
}

int ioregMatchScore(const std::optional<platform::DisplayInformation>& info, const IOregService& record) {
    if (!info) {
        return 0;
    }
    int score = 0;
    for (const auto& key : edidUuidKeys(*info)) {
        // An all-zero key would also agree with a blank stretch of the UUID, so it earns nothing.
        if (key.key != "0000" && uuidPiece(record.edidUUID, key.loc) == key.key) {
            ++score;
        }
    }
    if (!record.ioDisplayLocation.empty() && info->displayLocation == record.ioDisplayLocation) {
        // Ten outweighs all the rest together: four keys, the name and the serial number add up to
        // six.
        score += 10;
    }
    if (!record.productName.empty() && !info->productNames.empty()) {
        const auto english = std::find_if(info->productNames.begin(), info->productNames.end(),
                                          [](const auto& entry) { return entry.first == "en_US"; });
        const std::string& name =
            english != info->productNames.end() ? english->second : info->productNames.front().second;
        if (lowered(name) == lowered(record.productName)) {
            ++score;
        }
    }
    if (record.serialNumber != 0 && info->serialNumber == record.serialNumber) {
        ++score;
    }
    return score;
}

std::vector<IOregService> collectIoregServices(platform::DisplayRegistry& registry) {
    return registry.registryRecords();
}

// Within one score the candidates keep the order of displayIDs, then of records, so the earlier
// display wins a tie.
std::vector<SiliconService> matchServices(const std::vector<std::uint32_t>& displayIDs,
                                          const std::vector<IOregService>& records,
                                          const DisplayInformationLookup& information) {
    std::map<int, std::vector<SiliconService>> buckets;
    for (const auto displayID : displayIDs) {
        const auto info = information(displayID);
        for (const auto& record : records) {
            SiliconService candidate;
            candidate.displayID = displayID;
            candidate.service = record.service;
            candidate.serviceLocation = record.serviceLocation;
            candidate.dummy = record.manufacturerID == "AOC" && record.productName == "28E850";
            candidate.serviceDetails = record;
            candidate.matchScore = ioregMatchScore(info, record);
            buckets[candidate.matchScore].push_back(std::move(candidate));
        }
    }
    std::vector<SiliconService> result;
    std::set<std::uint32_t> takenDisplays;
    std::set<int> takenLocations;
    // The highest possible score is 16, so starting at 20 misses nothing, and a score of 0 is
    // never paired. If display 1 scores 12 and display 2 scores 3 at the same location, display 2
    // must take a lower-ranked free location or is left out of the result.
    for (int score = 20; score >= 1; --score) {
        const auto bucket = buckets.find(score);
        if (bucket == buckets.end()) {
            continue;
        }
        for (const auto& candidate : bucket->second) {
            if (takenDisplays.contains(candidate.displayID) ||
                takenLocations.contains(candidate.serviceLocation)) {
                continue;
            }
            takenDisplays.insert(candidate.displayID);
            takenLocations.insert(candidate.serviceLocation);
            result.push_back(candidate);
        }
    }
    return result;
}

}  // namespace lumora::sdk
