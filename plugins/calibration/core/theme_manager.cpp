/*
 * Turns the host's theme key into one of three looks and supplies what differs between them: the
 * image name prefix and the colours of a calibration-mode button. The button colours come from a
 * constant table with one row per look, and modeButtonColors() resolves a row against the hover
 * and selection state. Nothing here keeps state, so the same arguments give the same result.
 */
#include "theme_manager.h"

#include <array>

namespace lumora::calibration {
namespace {

// The colours of a calibration-mode button in one look; the two-state roles as {plain, hovered}.
struct ModeButtonLook {
    // Used for the ring and the dot of a selected button; the ring of an unselected one takes
    // indicatorRing.
    ColorRef accent;
    ColorRef title;
    ColorRef divider;
    ColorRef indicatorFill;
    ColorRef indicatorRing;
    std::array<ColorRef, 2> cardBackground;
    std::array<ColorRef, 2> cardBorder;
    // Empty for a look without corner marks, which also tells the button's painting which frame to
    // draw.
    std::optional<std::array<ColorRef, 2>> cornerMarks;
};

// In case order of ThemeManager.
constexpr std::array<ModeButtonLook, 3> kModeButtonLooks = {{
    {{"Brown#CDAC83"},
     {"Brown#CDAC83"},
     {"Gray#404552"},
     {"Brown#CDAC83", 0.15},
     {"Gray#EBEBEB"},
     {{{"Gray#343842", 0.2}, {"Brown#CDAC83", 0.15}}},
     {{{"Gray#343842", 0.7}, {"Brown#CDAC83"}}},
     std::nullopt},
    {{"Red#FF0050"},
     {"White#FFFFFF"},
     {"White#FFFFFF", 0.2},
     {"Black#000000", 0.1},
     {"Gray#EBEBEB"},
     {{{"Black#000000", 0.2}, {"Red#FF0050", 0.1}}},
     {{{"Gray#B2B2B2", 0.6}, {"Red#990030"}}},
     std::array<ColorRef, 2>{{{"White#FFFFFF"}, {"Red#FF0050"}}}},
    {{"Blue#006CE1"},
     {"Blue#006CE1"},
     {"Gray#B2B2B2", 0.6},
     {"Blue#CCE4FF", 0.35},
     {"Black#000000"},
     {{{"Gray#DCDCDC", 0.2}, {"Blue#CCE4FF", 0.35}}},
     {{{"Black#000000", 0.1}, {"Blue#006CE1"}}},
     std::nullopt},
}};

}  // namespace

// The comparison is exact and case-sensitive.
ThemeManager themeFromKey(std::string_view key) {
    if (key == "qorTheme") {
        return ThemeManager::QOR;
    }
    if (key == "standardTheme") {
        return ThemeManager::Standard;
    }
    return ThemeManager::Velmor;
}

std::string_view imagePrefix(ThemeManager theme) {
    switch (theme) {
        case ThemeManager::QOR:
            return "QOR_";
        case ThemeManager::Standard:
            return "STD_";
        case ThemeManager::Velmor:
            break;
    }
    return "Velmor_";
}

ModeButtonColors modeButtonColors(ThemeManager theme, bool hovered, bool selected) {
    // Velmor is row 0, QOR row 1 and Standard row 2; reordering the enum means reordering the
    // rows.
    const ModeButtonLook& look = kModeButtonLooks.at(static_cast<std::size_t>(theme));
    const std::size_t state = hovered ? 1 : 0;
    ModeButtonColors colors;
    colors.title = look.title;
    colors.divider = look.divider;
    colors.indicatorFill = look.indicatorFill;
    // In the QOR look the ring is Red#FF0050 when selected and Gray#EBEBEB otherwise. Hover
    // changes only the card background, the border and the corner marks.
    colors.indicatorRing = selected ? look.accent : look.indicatorRing;
    if (selected) {
        colors.indicatorDot = look.accent;
    }
    colors.cardBackground = look.cardBackground[state];
    colors.cardBorder = look.cardBorder[state];
    if (look.cornerMarks) {
        colors.cornerMarks = (*look.cornerMarks)[state];
    }
    return colors;
}

}  // namespace lumora::calibration
