/*
 * Works out the colours and dot size of a radio button from its toggled flag, its interaction
 * state and the theme. The enabled, pressed and hovered flags are first reduced to one
 * InteractionState, which then picks an entry from the tables below. Parts that are not to be
 * drawn stay empty in the returned RadioLook, and the painter skips them.
 */
#include "lumora/uikit/radio_button_style.h"

#include "lumora/uikit/interaction_state.h"
#include "lumora/uikit/kit_palette.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

namespace {

using R = ColorAsset;

// The entries of these tables stand in the order normal, hovered, pressed, disabled; a swapped
// pair would compile and show the wrong colour for a state.
const StateValues<ColorAsset> kRing{R::radioButtonBorderNormal, R::radioButtonBorderHovered,
                                    R::radioButtonBorderPressed, R::radioButtonBorderDisabled};
const StateValues<ColorAsset> kDisc{R::radioButtonBackgroundNormal, R::radioButtonBackgroundHovered,
                                    R::radioButtonBackgroundPressed, R::radioButtonBackgroundDisabled};
const StateValues<ColorAsset> kDot{R::radioButtonCenterNormal, R::radioButtonCenterHovered,
                                   R::radioButtonCenterPressed, R::radioButtonCenterDisabled};
// An unchecked button has its own ring colours; there is no matching table for disc or dot, since
// it has no dot and shows a disc just while pressed.
const StateValues<ColorAsset> kUncheckedRing{R::uncheckedRadioButtonNormal, R::uncheckedRadioButtonHovered,
                                             R::uncheckedRadioButtonPressed, R::uncheckedRadioButtonDisabled};

}  // namespace

// Builds a fresh look on each call and keeps nothing, so a change of theme or state shows up the
// next time it is asked.
RadioLook RadioButtonStyle::look(bool isEnabled, const ThemeEnvironment& theme) const {
    const InteractionState state = buttonState({isEnabled, effectivePressed(), effectiveHovered(), false});
    RadioLook look;
    // The label knows two colours: hovering or pressing leaves it at the normal one, and just the
    // disabled state changes it.
    look.label = theme.themedColor(state == InteractionState::disabled ? R::radioButtonForegroundDisabled
                                                                       : R::radioButtonForegroundNormal);
    if (toggled) {
        look.ring = theme.themedColor(kRing[state]);
        look.disc = theme.themedColor(kDisc[state]);
        look.dot = theme.themedColor(kDot[state]);
        // The dot is 12 wide in the qor look and 8 in any other; the painter halves this to a
        // radius of 6 or 4.
        look.dotWidth = kitLook(theme.currentTheme()) == KitLook::qor ? 12 : 8;
    } else {
        look.ring = theme.themedColor(kUncheckedRing[state]);
        // A held unchecked button borrows the pressed disc of the checked one as feedback, but
        // gets no dot, so it does not look chosen yet.
        if (state == InteractionState::pressed) {
            look.disc = theme.themedColor(R::radioButtonBackgroundPressed);
        }
    }
    return look;
}

}  // namespace lumora::sdk
