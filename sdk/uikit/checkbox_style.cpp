/*
 * Chooses the colours of a checkbox from its interaction state. The flags are reduced to one
 * state, which picks both the label and the box colour role, and the theme turns the roles into
 * colours.
 */
#include "lumora/uikit/checkbox_style.h"

#include "lumora/uikit/interaction_state.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

namespace {

using R = ColorAsset;

// Both tables are indexed by the same state, so their entries must keep one order: normal,
// hovered, pressed, disabled.
const StateValues<ColorAsset> kLabelColors{R::checkboxForgroundColorNormal, R::checkboxForgroundColorHovered,
                                           R::checkboxForgroundColorPressed,
                                           R::checkboxForgroundColorDisabled};
const StateValues<ColorAsset> kBoxColors{R::checkedBackgroundNormal, R::checkedBackgroundHovered,
                                         R::checkedBackgroundPressed, R::checkedBackgroundDisabled};

}  // namespace

CheckboxLook CheckboxButtonStyle::look(const ButtonConfiguration& c, const ThemeEnvironment& theme) const {
    const InteractionState state = buttonState({c.isEnabled, c.isPressed, c.isHovered, false});
    // The symbol keeps its normal role in every state, disabled included.
    return CheckboxLook{checkState, theme.themedColor(kLabelColors[state]),
                        theme.themedColor(kBoxColors[state]),
                        theme.themedColor(R::checkerBoxSymbolColorNormal)};
}

}  // namespace lumora::sdk
