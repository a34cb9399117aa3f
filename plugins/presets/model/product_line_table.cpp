/*
 * Finds a monitor's product line from the start of its display name and gives the texts used for a
 * line.
 */
#include "model/product_line_table.h"

namespace lumora::presets {

// "KR270" is cut to "KR" and gives Velmor. A one-letter name is looked up as it is and finds no
// row, while an empty name matches the empty key and gives NONE, not nullopt.
std::optional<sdk::ProductLine> productLineForDisplayName(std::string_view displayName) {
    const auto key = displayName.substr(0, 2);
    for (const auto& row : productLineByPrefix) {
        if (row.key == key) {
            return row.line;
        }
    }
    return std::nullopt;
}

// Callers can't tell an unknown prefix from an empty name here; both read as NONE.
sdk::ProductLine productLineOrNone(std::string_view displayName) {
    return productLineForDisplayName(displayName).value_or(sdk::ProductLine::NONE);
}

const char* featureNameForLine(sdk::ProductLine line) {
    switch (line) {
        case sdk::ProductLine::Gaming:
            return "Tavrin";
        case sdk::ProductLine::MainStream:
        case sdk::ProductLine::Portable:
            return "Lustrel";
        case sdk::ProductLine::NONE:
        case sdk::ProductLine::Velmor:
        case sdk::ProductLine::LightBar:
            break;
    }
    return "Preset";
}

std::string_view productLineName(sdk::ProductLine line) {
    switch (line) {
        case sdk::ProductLine::NONE:
            return "NONE";
        case sdk::ProductLine::Gaming:
            return "Gaming";
        case sdk::ProductLine::MainStream:
            return "MainStream";
        case sdk::ProductLine::Portable:
            return "Portable";
        case sdk::ProductLine::Velmor:
            return "Velmor";
        case sdk::ProductLine::LightBar:
            return "LightBar";
    }
    // Reached only by a value outside the enumeration, such as one cast from a number.
    return "NONE";
}

}  // namespace lumora::presets
