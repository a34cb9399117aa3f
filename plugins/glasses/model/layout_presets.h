#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumora::veyra {

// The five fixed layouts, JSON arrays of LayoutData sent as they stand.
extern const std::string_view workLayoutPreset;      // the physical screen between two 16:9 screens
extern const std::string_view gameLayoutPreset16x9;  // one virtual screen above the physical one
extern const std::string_view gameLayoutPreset32x9;
extern const std::string_view gameLayoutPreset48x9;
extern const std::string_view unlimitedLayoutPreset;  // one 48 x 26 virtual screen above it

// The game preset of a stored ratio: 169, 329 and 489 have one.
std::optional<std::string_view> gameLayoutPreset(std::int64_t ratio);

}  // namespace lumora::veyra
