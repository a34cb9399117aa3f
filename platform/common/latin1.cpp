/*
 * Converts between Latin-1 bytes and UTF-8. Every byte has a UTF-8 form, but the way back can
 * fail, and then gives no text at all, not a partial one.
 */
#include "lumora/platform/latin1.h"

namespace lumora::platform {

void appendLatin1AsUtf8(std::string& text, std::uint8_t byte) {
    if (byte < 0x80) {
        text.push_back(static_cast<char>(byte));
    } else {
        // The top two bits go into the lead byte and the low six into the trail: 0xE9 becomes 0xC3
        // 0xA9.
        text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
}

std::string latin1ToUtf8(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Only a lower bound, since bytes from 0x80 up take two places.
    text.reserve(bytes.size());
    for (auto byte : bytes) appendLatin1AsUtf8(text, byte);
    return text;
}

std::optional<std::string> utf8ToLatin1(const std::string& utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        if (lead < 0x80) {
            bytes.push_back(static_cast<char>(lead));
            continue;
        }
        // Only the two-byte forms of U+0080-U+00FF (lead 0xC2 or 0xC3) fit in one byte.
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
        const auto trail = static_cast<std::uint8_t>(utf8[i + 1]);
        if ((trail & 0xC0) != 0x80) return std::nullopt;
        bytes.push_back(static_cast<char>(((lead & 0x03) << 6) | (trail & 0x3F)));
        // Steps over the trail byte, which the loop would otherwise read as a lead and reject.
        ++i;
    }
    return bytes;
}

}  // namespace lumora::platform
