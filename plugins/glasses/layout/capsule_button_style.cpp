#include "layout/capsule_button_style.h"

#include "layout/layout_palette.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "pages/settings_look.h"

namespace lumora::veyra {

namespace {

// Whichever of the look's light and dark text colours stands out more from `ground`.
QColor capsuleContrastingTextColour(const sdk::ThemeEnvironment& theme, const QColor& ground) {
    const QColor light = sdk::toQColor(theme.themedColor(sdk::ColorAsset::textPrimaryColor));
    const QColor dark = sdk::toQColor(theme.themedColor(sdk::ColorAsset::basicSecondary));
    return sdk::moreContrasting(ground, light, dark);
}

// The chosen ratio's label over its fill: the table's colour where it reads, else the contrasting
// text colour, so that it also differs from the labels beside it that the readable colour draws.
QColor capsuleSelectedTextColour(const sdk::ThemeEnvironment& theme, const QColor& wanted,
                                 const QColor& fill) {
    return readableColor(theme, wanted, fill) == wanted ? wanted : capsuleContrastingTextColour(theme, fill);
}

}  // namespace

sdk::ButtonLook CapsuleButtonStyle::look(const sdk::ButtonConfiguration& configuration,
                                         const sdk::ThemeEnvironment& theme) const {
    const LayoutPalette& palette = layoutPalette(theme);
    sdk::ButtonLook look;
    look.width = width;
    look.height = height;
    look.fontSize = kFontSize;
    look.cornerRadius = kCornerRadius;
    if (selected) {
        look.background = palette.capsuleButtonSelectedFillColor;
    }
    // The labels lie on the ratio bar's fill, the chosen one on its own fill over it. A look whose
    // table draws them in the colour of that fill (Qor) gets readable ones instead.
    const QColor bar = sdk::toQColor(palette.ratioBarFillColor);
    // The table's own colour is kept exactly where it reads.
    const auto drawn = [](const sdk::Color& table, const QColor& chosen) {
        return chosen == sdk::toQColor(table) ? table : sdk::fromQColor(chosen);
    };
    const QColor fill = sdk::composited(sdk::toQColor(palette.capsuleButtonSelectedFillColor), bar);
    if (!configuration.isEnabled) {
        // A disabled label is meant to be dim: only one that vanishes into its ground altogether
        // (half grey on Qor's red or on the chosen blue) takes the contrasting colour, at half strength.
        const sdk::Color& table = palette.capsuleButtonDisabledTextColor;
        const QColor ground = selected ? fill : bar;
        look.textColor = sdk::contrastRatio(sdk::composited(sdk::toQColor(table), ground), ground) >= 1.5
                             ? table
                             : sdk::fromQColor(capsuleContrastingTextColour(theme, ground)).withOpacity(0.5);
    } else if (selected) {
        const sdk::Color& table = palette.capsuleButtonSelectedTextColor;
        look.textColor = drawn(table, capsuleSelectedTextColour(theme, sdk::toQColor(table), fill));
    } else {
        const sdk::Color& table = palette.capsuleButtonTextColor;
        look.textColor = drawn(table, readableColor(theme, sdk::toQColor(table), bar));
    }
    return look;
}

}  // namespace lumora::veyra
