#include "layout/capsule_button_style.h"

#include "layout/layout_palette.h"

namespace lumora::veyra {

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
    if (!configuration.isEnabled) {
        look.textColor = palette.capsuleButtonDisabledTextColor;
    } else {
        look.textColor = selected ? palette.capsuleButtonSelectedTextColor : palette.capsuleButtonTextColor;
    }
    return look;
}

}  // namespace lumora::veyra
