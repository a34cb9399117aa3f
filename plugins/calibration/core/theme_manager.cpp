#include "theme_manager.h"

namespace lumora::calibration {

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
    ModeButtonColors colors;
    ColorRef accent;
    switch (theme) {
        case ThemeManager::Velmor:
            accent = {"Brown#CDAC83"};
            colors.title = {"Brown#CDAC83"};
            colors.divider = {"Gray#404552"};
            colors.indicatorFill = {"Brown#CDAC83", 0.15};
            colors.indicatorRing = {"Gray#EBEBEB"};
            colors.cardBackground = hovered ? ColorRef{"Brown#CDAC83", 0.15} : ColorRef{"Gray#343842", 0.2};
            colors.cardBorder = hovered ? ColorRef{"Brown#CDAC83"} : ColorRef{"Gray#343842", 0.7};
            break;
        case ThemeManager::QOR:
            accent = {"Red#FF0050"};
            colors.title = {"White#FFFFFF"};
            colors.divider = {"White#FFFFFF", 0.2};
            colors.indicatorFill = {"Black#000000", 0.1};
            colors.indicatorRing = {"Gray#EBEBEB"};
            colors.cardBackground = hovered ? ColorRef{"Red#FF0050", 0.1} : ColorRef{"Black#000000", 0.2};
            colors.cardBorder = hovered ? ColorRef{"Red#990030"} : ColorRef{"Gray#B2B2B2", 0.6};
            colors.cornerMarks = hovered ? ColorRef{"Red#FF0050"} : ColorRef{"White#FFFFFF"};
            break;
        case ThemeManager::Standard:
            accent = {"Blue#006CE1"};
            colors.title = {"Blue#006CE1"};
            colors.divider = {"Gray#B2B2B2", 0.6};
            colors.indicatorFill = {"Blue#CCE4FF", 0.35};
            colors.indicatorRing = {"Black#000000"};
            colors.cardBackground = hovered ? ColorRef{"Blue#CCE4FF", 0.35} : ColorRef{"Gray#DCDCDC", 0.2};
            colors.cardBorder = hovered ? ColorRef{"Blue#006CE1"} : ColorRef{"Black#000000", 0.1};
            break;
    }
    if (selected) {
        colors.indicatorRing = accent;
        colors.indicatorDot = accent;
    }
    return colors;
}

}  // namespace lumora::calibration
