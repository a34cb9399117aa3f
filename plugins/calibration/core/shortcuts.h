#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lumora/monitor/vcp_api.h"

namespace lumora::calibration {

// The monitor functions a shortcut key of the dial accessory can carry; stored values 0-10.
enum class Shortcuts {
    user_mode1,
    user_mode2,
    brightness,
    energy_saving,
    contrast,
    hdr,
    blue_light_filter,
    color_temperature,
    volume,
    velmor_preset,
    pip_pbp
};
inline constexpr int kShortcutCount = 11;

// The accessory's keys, stored values 0-4 ("Funtions" is the interface's own spelling).
enum class ShortcutFuntions { zelvo, input, shortcut1, shortcut2, exit };

// The byte code of a function in VCP 0xFB (key 1 in bits 0-7, key 2 in bits 8-15) and in the
// capability string's FB list; codes 0, 5, 7, 13 and above 14 name no function.
std::optional<Shortcuts> shortcutFromCode(std::uint32_t code);
std::optional<std::uint32_t> codeFromShortcut(Shortcuts shortcut);

// The name the dropdowns show, and the word of the function's icon names.
std::string_view shortcutTitle(Shortcuts shortcut);
std::string_view shortcutIconWord(Shortcuts shortcut);

// The on-screen-display operation a key sends through VCP 0xEB.
sdk::VCPAPI::OSDOperate osdOperateFor(ShortcutFuntions key);

}  // namespace lumora::calibration
