/*
 * Turns a switch's on/off value, interaction state and theme into the colours, sizes and offsets
 * to draw. The state picks an entry from a colour table for on or off, and the theme turns that
 * entry into a colour. Qor themes take their own branch and return early, with text inside the
 * track; other themes get a rounder switch with optional text beside it.
 */
#include "lumora/uikit/switch_button_style.h"

#include "lumora/uikit/interaction_state.h"
#include "lumora/uikit/kit_palette.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

namespace {

using R = ColorAsset;

// Entries in these tables run normal, hovered, pressed, disabled, and are looked up by
// InteractionState, so their order matters.
const StateValues<ColorAsset> kTrackOn{
    R::switchButtonBorderColorNormalOn, R::switchButtonBorderColorHoveredOn,
    R::switchButtonBorderColorPressedOn, R::switchButtonBorderColorDisabledOn};
const StateValues<ColorAsset> kTrackOff{
    R::switchButtonBorderColorNormalOff, R::switchButtonBorderColorHoveredOff,
    R::switchButtonBorderColorPressedOff, R::switchButtonBorderColorDisabledOff};
const StateValues<ColorAsset> kKnobOn{R::switchButtonCircleColorNormalOn, R::switchButtonCircleColorHoveredOn,
                                      R::switchButtonCircleColorPressedOn,
                                      R::switchButtonCircleColorDisabledOn};
const StateValues<ColorAsset> kKnobOff{
    R::switchButtonCircleColorNormalOff, R::switchButtonCircleColorHoveredOff,
    R::switchButtonCircleColorPressedOff, R::switchButtonCircleColorDisabledOff};
// There is no table for off, because look() sets a background just for the on state.
const StateValues<ColorAsset> kBackgroundOn{
    R::switchButtonBackgroundColorNormalOn, R::switchButtonBackgroundColorHoveredOn,
    R::switchButtonBackgroundColorPressedOn, R::switchButtonBackgroundColorDisabledOn};

}  // namespace

SwitchLook SwitchButtonStyle::look(const ButtonConfiguration& c, const ThemeEnvironment& theme) const {
    // The full qualification is needed: inside this class the plain name buttonState means the
    // bool member, which hides the function.
    const InteractionState state = lumora::sdk::buttonState({c.isEnabled, c.isPressed, c.isHovered, false});
    const bool on = buttonState;
    const Color track = theme.themedColor((on ? kTrackOn : kTrackOff)[state]);
    const Color knob = theme.themedColor((on ? kKnobOn : kKnobOff)[state]);
    const char* text = on ? "ON" : "OFF";
    SwitchLook look;

    if (kitLook(theme.currentTheme()) == KitLook::qor) {
        // The track is filled when on and outlined when off. It spans -26 to +26 around the
        // centre; the knob covers +8 to +24 when on and -23 to -9 when off.
        look.track = {52, 20, 4, 0, track, on};
        look.knob = on ? SwitchLook::Shape{16, 16, 2, +16, knob, true}
                       : SwitchLook::Shape{14, 14, 2, -16, knob, true};
        Color textColor = on ? *Color::fromHex("#0F0F0F") : *Color::fromHex("#F2F2F2");
        // Disabled text takes the disabled knob colour in place of the fixed hex colours.
        if (state == InteractionState::disabled) {
            textColor = theme.themedColor(on ? R::switchButtonCircleColorDisabledOn
                                             : R::switchButtonCircleColorDisabledOff);
        }
        // The text shifts away from the knob: 7 left when on, 7 right when off.
        look.innerText = SwitchLook::Text{text, textColor, 12, on ? -7.0 : +7.0};
        if (on) {
            look.background = SwitchLook::Shape{
                buttonWidth, buttonHeight, 4, 0, theme.themedColor(kBackgroundOn[state]), true};
        }
        return look;
    }

    look.track = {39, 19, 10, 0, track, false};
    // The 12-wide knob covers +4 to +16 when on, inside a track that ends at +19.5; off mirrors
    // this.
    look.knob = {12, 12, 6, on ? +10.0 : -10.0, knob, true};
    if (on) {
        look.background = SwitchLook::Shape{
            buttonWidth, buttonHeight, 10, 0, theme.themedColor(kBackgroundOn[state]), true};
    }
    // Affects these themes alone, since the Qor branch has already returned with its inner text.
    if (showOnOffText) {
        look.sideText = SwitchLook::Text{text, theme.themedColor(R::switchButtonTextColor), 16, 12};
    }
    return look;
}

}  // namespace lumora::sdk
