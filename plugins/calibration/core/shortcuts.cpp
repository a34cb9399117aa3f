/*
 * Holds the fixed facts about the monitor's shortcut functions in one constant table and answers
 * lookups from it. Going from a function to its code, title or icon word indexes the table by enum
 * value, while going from a code to a function searches it, because the codes have gaps. A
 * separate switch turns an accessory key into the on-screen-display operation it sends.
 */
#include "shortcuts.h"

#include <array>

namespace lumora::calibration {
namespace {

struct ShortcutRow {
    Shortcuts shortcut;
    std::uint32_t code;
    std::string_view title;
    std::string_view iconWord;
};

// In case order.
constexpr std::array<ShortcutRow, kShortcutCount> kShortcutRows = {{
    {Shortcuts::user_mode1, 1, "User Mode 1", "user1"},
    {Shortcuts::user_mode2, 2, "User Mode 2", "user2"},
    {Shortcuts::brightness, 3, "Brightness", "brightness"},
    {Shortcuts::energy_saving, 4, "Energy Saving", "energy_saving"},
    {Shortcuts::contrast, 6, "Contrast", "contrast"},
    {Shortcuts::hdr, 8, "HDR", "hdr"},
    {Shortcuts::blue_light_filter, 9, "Blue Light Filter", "blue_light_filter"},
    {Shortcuts::color_temperature, 10, "Color Temp.", "color_temp"},
    {Shortcuts::volume, 11, "Volume", "volume"},
    {Shortcuts::velmor_preset, 12, "Velmor Preset", "velmor_preset"},
    {Shortcuts::pip_pbp, 14, "PIP/PBP", "pip_pbp"},
}};

// The enum value is the index, so the rows must stay in enum order and number kShortcutCount. `at`
// throws std::out_of_range for a value outside 0-10.
const ShortcutRow& shortcutRowOf(Shortcuts shortcut) { return kShortcutRows.at(static_cast<std::size_t>(shortcut)); }

}  // namespace

std::optional<Shortcuts> shortcutFromCode(std::uint32_t code) {
    // Code 6 matches the fifth row and gives contrast; code 5 matches no row and ends in nullopt.
    for (const auto& row : kShortcutRows) {
        if (row.code == code) {
            return row.shortcut;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> codeFromShortcut(Shortcuts shortcut) { return shortcutRowOf(shortcut).code; }

std::string_view shortcutTitle(Shortcuts shortcut) { return shortcutRowOf(shortcut).title; }

std::string_view shortcutIconWord(Shortcuts shortcut) { return shortcutRowOf(shortcut).iconWord; }

sdk::VCPAPI::OSDOperate osdOperateFor(ShortcutFuntions key) {
    using Operate = sdk::VCPAPI::OSDOperate;
    switch (key) {
        case ShortcutFuntions::zelvo:
            return Operate::Zelvo;
        case ShortcutFuntions::input:
            return Operate::InputSelect;
        case ShortcutFuntions::shortcut1:
            return Operate::Shortcut1;
        case ShortcutFuntions::shortcut2:
            return Operate::Shortcut2;
        // The exit key, like a value outside the enum, falls through to Close.
        case ShortcutFuntions::exit:
            break;
    }
    return Operate::Close;
}

}  // namespace lumora::calibration
