/*
 * Holds the button's colours for three looks and turns a theme key and the selected flag into a
 * complete look. The selection is fixed when the style is built, so the page shows a change by
 * handing the button a new style.
 */
#include "layout/layout_mode_button_style.h"

#include "lumora/uikit/theme_environment.h"

namespace lumora::veyra {

using sdk::Color;
using sdk::Gradient;

// Each set is filled by position: fill, selected fill, title, selected title, outline, selected
// outline. Neighbours share a type, so a swapped pair would still compile.
LayoutModeButtonStyle::LayoutModeButtonStyle(sdk::ImageRef icon, sdk::ImageRef selectedIcon, bool isSelected)
    : modeIcon(std::move(icon)),
      modeSelectedIcon(std::move(selectedIcon)),
      selected(isSelected),
      qor{Gradient{{Color::black().withOpacity(0.3)}},
          Gradient{{Color::rgb(77, 8, 12, 0.3)}},
          Color::white(),
          Color::white(),
          Color::rgb(102, 102, 102),
          Color::rgb(153, 16, 25)},
      standard{Gradient{{Color::rgb(0, 101, 255), Color::rgb(20, 82, 204)}},
               Gradient{{Color::rgb(152, 202, 255), Color::rgb(141, 191, 244)}},
               Color::white(),
               Color::black(),
               Color::clear(),
               Color::clear()},
      velmor{Gradient{{Color::rgb(250, 222, 189, 0.3)}},
             Gradient{{Color::rgb(205, 172, 131)}},
             Color::rgb(235, 235, 235),
             Color::rgb(15, 15, 16),
             Color::rgb(205, 172, 131),
             Color::rgb(250, 222, 189)} {}

// The reference points into this style and ends with it.
const LayoutModeColorSet& LayoutModeButtonStyle::colorSet(const sdk::ThemeKey& key) const {
    if (key == sdk::ThemeKey::velmorTheme) {
        return velmor;
    }
    if (key == sdk::ThemeKey::standardTheme) {
        return standard;
    }
    return qor;
}

double LayoutModeButtonStyle::cornerRadius(const sdk::ThemeKey& key) {
    // An unknown key therefore gets the Qor colours from colorSet() with corners of 8.
    return key == sdk::ThemeKey::qorTheme ? 0 : kCornerRadius;
}

sdk::ButtonLook LayoutModeButtonStyle::look(const sdk::ThemeKey& key) const {
    const LayoutModeColorSet& set = colorSet(key);
    sdk::ButtonLook look;
    look.width = kTileWidth;
    look.height = kTileHeight;
    look.fontSize = kFontSize;
    look.cornerRadius = cornerRadius(key);
    // A selected button under standardTheme, for example, gets the pale blue gradient, a black
    // title and a clear outline.
    look.background = selected ? set.selectedGradient : set.gradient;
    look.outline = selected ? set.selectedBorderColor : set.borderColor;
    look.textColor = selected ? set.selectedForegroundColor : set.foregroundColor;
    return look;
}

sdk::ButtonLook LayoutModeButtonStyle::look(const sdk::ButtonConfiguration&,
                                            const sdk::ThemeEnvironment& theme) const {
    // The theme is read on every call, so the next paint after a theme change uses the new
    // colours.
    return look(theme.currentTheme());
}

}  // namespace lumora::veyra
