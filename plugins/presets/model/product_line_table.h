#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "lumora/monitor/vcp_api.h"

namespace lumora::presets {

// One row of the model-prefix table: the first letters of a monitor's display name and its line.
struct ProductLinePrefix {
    std::string_view key;
    sdk::ProductLine line;
};

// Keys are compared as exact, case-sensitive text. The look-up key is always at most two characters,
// so the three-letter row never matches; it stays because the table is the maker's.
inline constexpr std::array<ProductLinePrefix, 16> productLineByPrefix{{
    {"QJ", sdk::ProductLine::Portable},
    {"QK", sdk::ProductLine::Portable},
    {"JN", sdk::ProductLine::MainStream},
    {"JR", sdk::ProductLine::MainStream},
    {"JS", sdk::ProductLine::MainStream},
    {"JT", sdk::ProductLine::MainStream},
    {"JW", sdk::ProductLine::MainStream},
    {"JE", sdk::ProductLine::MainStream},
    {"JH", sdk::ProductLine::MainStream},
    {"KN", sdk::ProductLine::MainStream},
    {"KR", sdk::ProductLine::Velmor},
    {"NH", sdk::ProductLine::Gaming},
    {"NK", sdk::ProductLine::Gaming},
    {"NW", sdk::ProductLine::Gaming},
    {"QRW", sdk::ProductLine::LightBar},
    {"", sdk::ProductLine::NONE},
}};

// The row for the first two characters of a display name (fewer when it is shorter); nothing when
// no row has that key.
std::optional<sdk::ProductLine> productLineForDisplayName(std::string_view displayName);

// The same look-up, with a name that finds no row read as NONE, as every reader of the table treats it.
sdk::ProductLine productLineOrNone(std::string_view displayName);

// The name of a line's feature and page: "Tavrin" (Gaming), "Lustrel" (MainStream, Portable), else
// "Preset".
const char* featureNameForLine(sdk::ProductLine line);

// The case name of a line ("NONE", "Gaming", ...), as logs print it.
std::string_view productLineName(sdk::ProductLine line);

}  // namespace lumora::presets
