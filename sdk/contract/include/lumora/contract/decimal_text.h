#pragma once

#include <charconv>
#include <string>

namespace lumora::sdk {

// "2560.0", "-12.5", "0.5": a double as its shortest decimal text with at least one fractional digit,
// as coordinates are written in logs and the C interface's listing.
inline std::string decimalWithFraction(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".en") == std::string::npos) {  // not already a fraction, exponent, inf or nan
        text += ".0";
    }
    return text;
}

}  // namespace lumora::sdk
