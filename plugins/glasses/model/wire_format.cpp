#include "model/wire_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace lumora::veyra {

std::string wireDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (result.ec != std::errc()) {
        return "0.0";  // only for magnitudes no slider produces
    }
    std::string text(buffer, result.ptr);
    return text == "-0.0" ? "0.0" : text;
}

std::string wireBrightness(double value) {
    // 2^63 is exact as a double; anything at or beyond it has no 64-bit whole number.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit) {
        return "5";
    }
    return std::to_string(static_cast<std::int64_t>(value));
}

}  // namespace lumora::veyra
