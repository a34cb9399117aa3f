#pragma once

#include "lumora/contract/theme_key.h"
#include "lumora/uikit/button_styles.h"
#include "lumora/uikit/color.h"

namespace lumora::veyra {

// The colours of the layout-mode buttons in one look: tile fill, title and outline, each at rest and
// selected. A gradient runs from the tile's top to its bottom; one colour is a flat fill.
struct LayoutModeColorSet {
    sdk::Gradient gradient;
    sdk::Gradient selectedGradient;
    sdk::Color foregroundColor;
    sdk::Color selectedForegroundColor;
    sdk::Color borderColor;
    sdk::Color selectedBorderColor;

    friend bool operator==(const LayoutModeColorSet&, const LayoutModeColorSet&) = default;
};

// The large buttons of the Virtual Screen Setting page: a 110 x 104 tile with the mode's icon above
// its title. The colour set follows the look: Velmor, standard, and Qor for every other key; the
// corners are square only in the Qor look itself. No pressed look; pressing changes nothing here.
class LayoutModeButtonStyle : public sdk::ButtonStyle {
public:
    static constexpr double kTileWidth = 110;
    static constexpr double kTileHeight = 104;
    static constexpr double kCornerRadius = 8;
    static constexpr double kIconSize = 48;
    static constexpr double kIconTopPadding = 9;
    static constexpr double kTitleWidth = 86;
    static constexpr double kTitleHeight = 38;
    static constexpr double kFontSize = 14;

    LayoutModeButtonStyle(sdk::ImageRef icon, sdk::ImageRef selectedIcon, bool isSelected);

    sdk::ButtonLook look(const sdk::ButtonConfiguration& configuration,
                         const sdk::ThemeEnvironment& theme) const override;
    // The look's parts by theme key, so they can be checked without an environment.
    sdk::ButtonLook look(const sdk::ThemeKey& key) const;
    const LayoutModeColorSet& colorSet(const sdk::ThemeKey& key) const;
    static double cornerRadius(const sdk::ThemeKey& key);
    const sdk::ImageRef& icon() const { return selected ? modeSelectedIcon : modeIcon; }

    sdk::ImageRef modeIcon;
    sdk::ImageRef modeSelectedIcon;
    bool selected;
    LayoutModeColorSet qor;
    LayoutModeColorSet standard;
    LayoutModeColorSet velmor;
};

}  // namespace lumora::veyra
