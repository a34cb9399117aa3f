#include "layout/capsule_button_style.h"

#include "layout/layout_palette.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "pages/settings_look.h"

namespace lumora::veyra {

namespace {

// The chosen ratio's label over its fill: the table's colour where it reads, else whichever of the
// look's light and dark text colours stands out more, so that it also differs from the labels
// beside it that the readable text colour draws.
QColor capsuleSelectedTextColour(const sdk::ThemeEnvironment& theme, const QColor& wanted,
                                 const QColor& fill) {
    const QColor chosen = readableColor(theme, wanted, fill);
    if (chosen == wanted) {
        return wanted;
    }
    const QColor light = sdk::toQColor(theme.themedColor(sdk::ColorAsset::textPrimaryColor));
    const QColor dark = sdk::toQColor(theme.themedColor(sdk::ColorAsset::basicSecondary));
    return contrastRatio(composited(light, fill), fill) >= contrastRatio(composited(dark, fill), fill) ? light
                                                                                                       : dark;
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
    if (!configuration.isEnabled) {
        look.textColor = palette.capsuleButtonDisabledTextColor;
    } else if (selected) {
        const QColor fill = composited(sdk::toQColor(palette.capsuleButtonSelectedFillColor), bar);
        const sdk::Color& table = palette.capsuleButtonSelectedTextColor;
        look.textColor = drawn(table, capsuleSelectedTextColour(theme, sdk::toQColor(table), fill));
    } else {
        const sdk::Color& table = palette.capsuleButtonTextColor;
        look.textColor = drawn(table, readableColor(theme, sdk::toQColor(table), bar));
    }
    return look;
}

}  // namespace lumora::veyra
