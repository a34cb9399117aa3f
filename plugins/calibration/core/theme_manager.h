#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora::calibration {

// The look of the plug-in's pages, chosen once per page from the host's theme key.
enum class ThemeManager { Velmor, QOR, Standard };

// The look of a theme key: "velmorTheme", "qorTheme", "standardTheme"; any other key is Velmor.
ThemeManager themeFromKey(std::string_view key);
// The start of every image name of the look: "Velmor_", "QOR_", "STD_".
std::string_view imagePrefix(ThemeManager theme);

// The system font of a page text, by size and weight; the same for every look.
struct FontSpec {
    enum class Weight { light, regular };
    double size;
    Weight weight;
};
inline constexpr FontSpec kPageTitleFont{24, FontSpec::Weight::regular};
inline constexpr FontSpec kDescriptionFont{14, FontSpec::Weight::light};
inline constexpr FontSpec kSettingLabelFont{16, FontSpec::Weight::light};
inline constexpr FontSpec kModeTitleFont{18, FontSpec::Weight::regular};

// A named colour of the plug-in's bundle ("Word#RRGGBB") drawn at an opacity.
struct ColorRef {
    std::string_view name;
    double opacity = 1.0;
    friend bool operator==(const ColorRef&, const ColorRef&) = default;
};

// The colours of one calibration-mode button in its state.
struct ModeButtonColors {
    ColorRef title;
    ColorRef divider;
    ColorRef indicatorFill;
    ColorRef indicatorRing;
    std::optional<ColorRef> indicatorDot;  // selected only
    ColorRef cardBackground;
    ColorRef cardBorder;
    std::optional<ColorRef> cornerMarks;  // the gaming look only
};

ModeButtonColors modeButtonColors(ThemeManager theme, bool hovered, bool selected);

}  // namespace lumora::calibration
