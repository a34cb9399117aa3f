/*
 * Answers questions about a mode from one table: title, gamut, preset and icon word. The lookups
 * by raw number accept values without a row and fall back to an empty title, no detail or the
 * "std" icon.
 */
#include "mode.h"

#include <array>

namespace lumora::calibration {
namespace {

struct ModeRow {
    Mode mode;
    std::string_view title;
    std::string_view gamut;  // empty: none
    int preset;              // negative: none
    std::string_view iconWord;
};

constexpr std::array<ModeRow, 10> kModeRows = {{
    {Mode::standard, "Standard", "Native", 1, "std"},
    {Mode::sRGB, "sRGB", "sRGB", 5, "srgb"},
    {Mode::adobeRGB, "Adobe RGB", "AdobeRGB", 8, "argb"},
    {Mode::bt2020, "BT. 2020", "BT.2020", 9, "rec2020"},
    {Mode::dciP3, "DCI-P3", "DCI-P3", 10, "dcip3"},
    {Mode::rec709, "Rec. 709", "Rec.709", 14, "rec709"},
    {Mode::user1, "User 1", "User1", 22, "std"},
    {Mode::user2, "User 2", "User2", 23, "std"},
    {Mode::user3, "User 3", "User3", 30, "std"},
    {Mode::unknown, "Unknown", "", -1, "std"},
}};

// Matches on the mode's value, so the rows' order carries no meaning; callers must handle null.
const ModeRow* modeRowOf(int modeRaw) {
    for (const auto& row : kModeRows) {
        if (static_cast<int>(row.mode) == modeRaw) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

std::string_view modeTitle(int modeRaw) {
    const ModeRow* row = modeRowOf(modeRaw);
    return row ? row->title : std::string_view{};
}

std::optional<ModeDetail> modeDetail(int modeRaw) {
    const ModeRow* row = modeRowOf(modeRaw);
    if (!row) {
        return std::nullopt;
    }
    // bt2020 gives "BT. 2020 Mode" with "BT.2020"; unknown has no gamut and gets "sRGB".
    return ModeDetail{std::string(row->title) + " Mode",
                      std::string(row->gamut.empty() ? "sRGB" : row->gamut)};
}

std::optional<std::uint8_t> presetValue(Mode mode) {
    const ModeRow* row = modeRowOf(static_cast<int>(mode));
    // Without the sign test, the -1 of unknown would be cast to 255.
    if (!row || row->preset < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(row->preset);
}

// The codes are the table's presets in hexadecimal, 16 being 22 and 1E being 30. The match is
// exact, so "1e" gives nothing.
std::optional<Mode> modeFromCapabilityCode(std::string_view code) {
    if (code == "01") return Mode::standard;
    if (code == "16") return Mode::user1;
    if (code == "17") return Mode::user2;
    if (code == "1E") return Mode::user3;
    return std::nullopt;
}

std::string modeIconName(ThemeManager theme, int modeRaw) {
    const ModeRow* row = modeRowOf(modeRaw);
    const std::string_view word = row ? row->iconWord : "std";
    return std::string(imagePrefix(theme)) + "kavo_qnc_icon_color_calibration_mode_" + std::string(word) +
           "_n";
}

}  // namespace lumora::calibration
