#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lumora/platform/display_registry.h"

namespace lumora::platform {

// What the display services and the registry derive from a display's 128-byte EDID base block.
struct EdidFacts {
    std::uint16_t vendorId = 0;      // bytes 8-9, big-endian (the packed PNP id)
    std::uint16_t productId = 0;     // bytes 10-11, little-endian
    std::uint32_t serialNumber = 0;  // bytes 12-15, little-endian
    int week = 0;
    int year = 0;              // 1990 + byte 17
    int horizontalSizeMm = 0;  // byte 21 (cm) × 10
    int verticalSizeMm = 0;    // byte 22 (cm) × 10
    std::string pnpId;         // three letters, e.g. "KVO"
    std::string name;          // descriptor 0xFC, up to its line feed
    std::string serialText;    // descriptor 0xFF, up to its line feed
    // The registry's "EDID UUID" form: bytes 8-11, "0000-0000", bytes 16-17, bytes 18-23, upper-case hex,
    // so that the vendor, product, date and size pieces stand where the match score looks for them.
    std::string uuid;
};

// The tags of the base block's text descriptors that the suite reads.
inline constexpr std::uint8_t kEdidNameTag = 0xFC;
inline constexpr std::uint8_t kEdidSerialTag = 0xFF;

// Walks the four 18-byte descriptors of an EDID base block (bytes 54, 72, 90 and 108) in order and
// calls `visit` with the tag and the 13 text bytes of each display descriptor. Detailed timings (a
// pixel clock in their first two bytes) hold no text and are passed over, as is a block shorter than
// 128 bytes. Which of the text bytes count is each caller's own rule.
void forEachEdidTextDescriptor(
    std::span<const std::uint8_t> block,
    const std::function<void(std::uint8_t tag, std::span<const std::uint8_t> text)>& visit);

// Nothing when the block is shorter than 128 bytes or its header is wrong.
std::optional<EdidFacts> parseEdidFacts(const std::vector<std::uint8_t>& edid);

// A valid 128-byte EDID base block carrying these facts (PNP id, ids, date, size, name and serial text
// descriptors), for simulated screens and tests. `uuid` and the numbers derived from pnpId are ignored.
std::vector<std::uint8_t> makeEdid(const EdidFacts& facts);

// The information dictionary and the display-services numbers of a display with this EDID.
DisplayInformation displayInformationFromEdid(const EdidFacts& facts, const std::string& location);

// A registry record for a connection with this EDID (or none) at `location`.
RegistryRecord registryRecordFromEdid(const std::optional<EdidFacts>& facts, const std::string& location,
                                      bool external);

// Fills the display-services fields of `display` from the EDID facts.
void fillOnlineDisplayFromEdid(OnlineDisplay& display, const EdidFacts& facts, const std::string& location);

}  // namespace lumora::platform
