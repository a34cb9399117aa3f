/*
 * Converts colours between text, fractions from 0 to 1 and whole bytes. Parsing scans the digits
 * into one integer and then cuts it into channels by shifting; printing rounds the colour channels
 * back to bytes but leaves alpha a fraction.
 */
#include "lumora/uikit/color.h"

#include <cctype>
#include <cmath>
#include <cstdint>

#include "lumora/platform/hex_digits.h"

namespace lumora::sdk {

namespace {

using platform::hexDigitValue;

// Scans like a hexadecimal number scanner: leading white space, an optional "0x", then digits up to
// the first other character. Nothing when no digit is read.
std::optional<std::uint64_t> scanHex(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // The prefix is skipped only if a hexadecimal digit follows it. Otherwise the zero is read as
    // the number and the scan stops at the x.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && hexDigitValue(text[i + 2]) >= 0) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool any = false;
    for (; i < text.size() && hexDigitValue(text[i]) >= 0; ++i) {
        value = (value << 4) | static_cast<std::uint64_t>(hexDigitValue(text[i]));
        any = true;
    }
    return any ? std::optional(value) : std::nullopt;
}

double byteAt(std::uint64_t value, int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255.0; }

}  // namespace

std::optional<Color> Color::fromHex(std::string_view text) {
    if (text.empty() || text.front() != '#') {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(1);
    const auto value = scanHex(rest);
    if (!value) {
        return std::nullopt;
    }
    // With eight digits the alpha comes first: "#80FF0000" gives alpha 128/255, about 0.5, and
    // full red. Six digits mean opaque.
    switch (rest.size()) {
        case 6:
            return Color{byteAt(*value, 16), byteAt(*value, 8), byteAt(*value, 0), 1.0};
        case 8:
            return Color{byteAt(*value, 16), byteAt(*value, 8), byteAt(*value, 0), byteAt(*value, 24)};
        default:
            return std::nullopt;
    }
}

std::array<int, 4> Color::bytes() const {
    // Rounds to nearest, so 0.5 becomes 127.5 and then 128.
    auto b = [](double f) { return static_cast<int>(std::lround(f * 255.0)); };
    return {b(red), b(green), b(blue), b(alpha)};
}

std::ostream& operator<<(std::ostream& out, const Color& c) {
    const auto b = c.bytes();
    return out << "rgba(" << b[0] << "," << b[1] << "," << b[2] << "," << c.alpha << ")";
}

}  // namespace lumora::sdk
