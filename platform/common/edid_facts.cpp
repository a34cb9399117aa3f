/*
 * Reads the facts of a monitor out of its 128-byte EDID base block, spreads them over the records
 * the display registry hands out, and can build such a block from facts. Parsing comes first:
 * parseEdidFacts takes the numbers from fixed offsets and the name and serial text from the
 * descriptors, and the fill functions only copy from its result. makeEdid lays the bytes out at
 * the same offsets, so a block it makes can be parsed again, within the limits of what each byte
 * can hold.
 */
#include "lumora/platform/edid_facts.h"

#include <cstdio>

namespace lumora::platform {

namespace {

// Four descriptors of 18 bytes each, back to back, ending just before byte 126.
constexpr std::size_t kDescriptorOffsets[] = {54, 72, 90, 108};

// A descriptor's 13 text bytes up to the line feed that ends them, without trailing padding; a byte
// outside printable ASCII reads '?'.
std::string descriptorText(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const auto byte : bytes) {
        if (byte == 0x0A || byte == 0x00) {
            break;
        }
        text.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// The caller must make sure that from + count stays within the block, as the bytes are read
// unchecked.
std::string hexBytes(const std::vector<std::uint8_t>& edid, std::size_t from, std::size_t count) {
    std::string text;
    char piece[3];
    // Each byte gives two digits, and snprintf needs the third place in piece for its closing
    // null.
    for (std::size_t i = from; i < from + count; ++i) {
        std::snprintf(piece, sizeof piece, "%02X", edid[i]);
        text += piece;
    }
    return text;
}

}  // namespace

void forEachEdidTextDescriptor(
    std::span<const std::uint8_t> block,
    const std::function<void(std::uint8_t tag, std::span<const std::uint8_t> text)>& visit) {
    // A short block yields no visits and no error. From here on the fixed offsets can be read
    // unchecked.
    if (block.size() < 128) {
        return;
    }
    for (const auto offset : kDescriptorOffsets) {
        if (block[offset] != 0 || block[offset + 1] != 0) {
            continue;  // a detailed timing, not a text descriptor
        }
        // The tag is the fourth byte and the text the last 13. The span points into the caller's
        // block, so a visitor that keeps the text must copy it. The last descriptor's text ends at
        // 108 + 5 + 13 = 126.
        visit(block[offset + 3], block.subspan(offset + 5, 13));
    }
}

std::optional<EdidFacts> parseEdidFacts(const std::vector<std::uint8_t>& edid) {
    if (edid.size() < 128) {
        return std::nullopt;
    }
    for (int i = 1; i <= 6; ++i) {
        if (edid[i] != 0xFF) {
            return std::nullopt;
        }
    }
    if (edid[0] != 0x00 && edid[7] != 0x00) {
        return std::nullopt;
    }
    EdidFacts facts;
    // The two ids differ in byte order: the vendor id has its high byte first, the product id its
    // low byte first. Bytes 04 43 34 12 give vendor 0x0443 and product 0x1234.
    facts.vendorId = static_cast<std::uint16_t>(edid[8] << 8 | edid[9]);
    facts.productId = static_cast<std::uint16_t>(edid[11] << 8 | edid[10]);
    facts.serialNumber = static_cast<std::uint32_t>(edid[12]) | static_cast<std::uint32_t>(edid[13]) << 8 |
                         static_cast<std::uint32_t>(edid[14]) << 16 |
                         static_cast<std::uint32_t>(edid[15]) << 24;
    facts.week = edid[16];
    // The year is stored as a distance from 1990, so a byte of 30 means 2020.
    facts.year = 1990 + edid[17];
    // The block gives whole centimetres, so 60 becomes 600 mm.
    facts.horizontalSizeMm = edid[21] * 10;
    facts.verticalSizeMm = edid[22] * 10;
    // The vendor id packs three letters of five bits each, with A as 1. 0x0443 splits into 1, 2
    // and 3, which reads "ABC"; a value outside 1 to 26 reads '?'.
    for (int shift : {10, 5, 0}) {
        const int letter = (facts.vendorId >> shift) & 0x1F;
        facts.pnpId.push_back(letter >= 1 && letter <= 26 ? static_cast<char>('A' + letter - 1) : '?');
    }
    forEachEdidTextDescriptor(edid, [&facts](std::uint8_t tag, std::span<const std::uint8_t> text) {
        if (tag == kEdidNameTag) {
            // Appended, not assigned, so a name spread over several descriptors is joined in block
            // order.
            facts.name += descriptorText(text);
        } else if (tag == kEdidSerialTag) {
            facts.serialText += descriptorText(text);
        }
    });
    // Built from the vendor and product bytes, the week and year, and bytes 18 to 23. The serial
    // number isn't part of it, so two units of one model made in the same week can share this
    // value.
    facts.uuid = hexBytes(edid, 8, 4) + "-0000-0000-" + hexBytes(edid, 16, 2) + "-" + hexBytes(edid, 18, 6);
    return facts;
}

DisplayInformation displayInformationFromEdid(const EdidFacts& facts, const std::string& location) {
    DisplayInformation info;
    info.yearOfManufacture = facts.year;
    info.weekOfManufacture = facts.week;
    info.vendorID = facts.vendorId;
    info.productID = facts.productId;
    info.horizontalImageSize = facts.horizontalSizeMm;
    info.verticalImageSize = facts.verticalSizeMm;
    // Zero is taken as no serial number, and the field is left unset.
    if (facts.serialNumber != 0) {
        info.serialNumber = facts.serialNumber;
    }
    info.displayLocation = location;
    if (!facts.name.empty()) {
        info.productNames.emplace_back("en_US", facts.name);
    }
    return info;
}

RegistryRecord registryRecordFromEdid(const std::optional<EdidFacts>& facts, const std::string& location,
                                      bool external) {
    RegistryRecord record;
    record.ioDisplayLocation = location;
    record.location = external ? "External" : "Embedded";
    // Without facts the record still tells where the display is and whether it is external; the
    // other fields keep their defaults.
    if (facts) {
        record.edidUUID = facts->uuid;
        record.manufacturerID = facts->pnpId;
        record.productName = facts->name;
        record.serialNumber = facts->serialNumber;
        record.alphanumericSerialNumber = facts->serialText;
    }
    return record;
}

// Overwrites only what the EDID can tell; displayId and builtIn stay as the caller set them.
void fillOnlineDisplayFromEdid(OnlineDisplay& display, const EdidFacts& facts, const std::string& location) {
    display.vendorNumber = facts.vendorId;
    display.modelNumber = facts.productId;
    display.serialNumber = facts.serialNumber;
    display.information = displayInformationFromEdid(facts, location);
    display.listingName = facts.name;
    display.listingSerial = facts.serialText;
    char hex[8];
    // Padded to four digits, so 0x0443 is listed as "0443"; a 16-bit value always fits the buffer.
    std::snprintf(hex, sizeof hex, "%04x", facts.vendorId);
    display.listingVendorId = hex;
    std::snprintf(hex, sizeof hex, "%04x", facts.productId);
    display.listingProductId = hex;
}

}  // namespace lumora::platform

namespace lumora::platform {

std::vector<std::uint8_t> makeEdid(const EdidFacts& facts) {
    std::vector<std::uint8_t> edid(128, 0);
    for (int i = 1; i <= 6; ++i) {
        edid[i] = 0xFF;
    }
    std::uint16_t vendor = 0;
    // The reverse of the letter split in parseEdidFacts: "ABC" runs through 1, 34 and 1091, which
    // is 0x0443. The letters come from pnpId, and facts.vendorId isn't read. Missing letters count
    // as 'A'.
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = i < facts.pnpId.size() ? facts.pnpId[i] : 'A';
        vendor = static_cast<std::uint16_t>(vendor << 5 | ((c - 'A' + 1) & 0x1F));
    }
    edid[8] = static_cast<std::uint8_t>(vendor >> 8);
    edid[9] = static_cast<std::uint8_t>(vendor);
    edid[10] = static_cast<std::uint8_t>(facts.productId);
    edid[11] = static_cast<std::uint8_t>(facts.productId >> 8);
    for (int i = 0; i < 4; ++i) {
        edid[12 + i] = static_cast<std::uint8_t>(facts.serialNumber >> (8 * i));
    }
    edid[16] = static_cast<std::uint8_t>(facts.week);
    // Years up to 1990 are stored as 0 and so read back as 1990.
    edid[17] = static_cast<std::uint8_t>(facts.year > 1990 ? facts.year - 1990 : 0);
    edid[18] = 1;
    edid[19] = 4;
    edid[20] = 0xB5;
    // Millimetres below a full centimetre are lost: 597 is stored as 59 and read back as 590.
    edid[21] = static_cast<std::uint8_t>(facts.horizontalSizeMm / 10);
    edid[22] = static_cast<std::uint8_t>(facts.verticalSizeMm / 10);
    edid[23] = 0x78;
    // Text beyond 13 bytes is cut. Shorter text gets a line feed and then spaces: "Panel" fills
    // places 0 to 4, the line feed takes 5, and spaces fill 6 to 12. Text of exactly 13 bytes has
    // no line feed, and the reader stops at the end of its span.
    auto textDescriptor = [&](std::size_t offset, std::uint8_t tag, const std::string& text) {
        edid[offset + 3] = tag;
        std::size_t i = 0;
        for (; i < text.size() && i < 13; ++i) {
            edid[offset + 5 + i] = static_cast<std::uint8_t>(text[i]);
        }
        if (i < 13) {
            edid[offset + 5 + i++] = 0x0A;
        }
        for (; i < 13; ++i) {
            edid[offset + 5 + i] = 0x20;
        }
    };
    edid[54] = 0x02;  // a detailed timing first, as real blocks have
    edid[55] = 0x3A;
    textDescriptor(72, kEdidNameTag, facts.name);
    textDescriptor(90, kEdidSerialTag, facts.serialText);
    textDescriptor(108, 0xFD, "");
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i) {
        sum += edid[i];
    }
    // Makes all 128 bytes add up to a multiple of 256, so it must come after every other write. A
    // sum of 1000 leaves 232 and gives 24; the outer remainder turns 256 into 0.
    edid[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    return edid;
}

}  // namespace lumora::platform
