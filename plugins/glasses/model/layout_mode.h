#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace lumora::veyra {

// How the glasses lay out their screens, stored under "selectedLayoutMode" by raw value.
enum class LayoutMode : std::int64_t {
    extendMode = 0,
    cloneMode = 1,
    workMode = 2,
    gameMode = 3,
    unlimitedMode = 4,
    customMode1 = 5,
    customMode2 = 6,
};

// 0 to 6 give a mode; every other value gives none.
std::optional<LayoutMode> layoutModeFromRaw(std::int64_t raw);
constexpr std::int64_t rawValue(LayoutMode mode) { return static_cast<std::int64_t>(mode); }

// The shapes a virtual screen may take; the raw value is the width digits followed by the height
// digits (16:9 is 169).
enum class VirtualScreenRatios { w16h9, w21h9, w32h9, w48h9, w16h18, w16h32 };

struct RatioInfo {
    VirtualScreenRatios ratio;
    std::int64_t rawValue;
    const char* label;
    int width;   // grid cells
    int height;  // grid cells
};

// One row per ratio, in declaration order.
inline constexpr std::array<RatioInfo, 6> kVirtualScreenRatios{{
    {VirtualScreenRatios::w16h9, 169, "16:9", 16, 9},
    {VirtualScreenRatios::w21h9, 219, "21:9", 21, 9},
    {VirtualScreenRatios::w32h9, 329, "32:9", 32, 9},
    {VirtualScreenRatios::w48h9, 489, "48:9", 48, 9},
    {VirtualScreenRatios::w16h18, 1618, "16:18", 16, 18},
    {VirtualScreenRatios::w16h32, 1632, "16:32", 16, 32},
}};

constexpr const RatioInfo& ratioInfo(VirtualScreenRatios ratio) {
    return kVirtualScreenRatios[static_cast<std::size_t>(ratio)];
}
constexpr std::int64_t rawValue(VirtualScreenRatios ratio) { return ratioInfo(ratio).rawValue; }
// Exactly one of the six raw values gives a ratio.
std::optional<VirtualScreenRatios> ratioFromRaw(std::int64_t raw);

}  // namespace lumora::veyra
