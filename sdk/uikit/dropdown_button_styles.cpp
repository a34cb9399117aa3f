/*
 * Turns a button's interaction flags and the current theme into ready values for painting a
 * dropdown's head and its list rows: sizes, resolved colours and image names. Both look()
 * functions work the same way: the flags become one InteractionState, that state indexes the
 * constant tables, and the theme resolves the colour asset found there. The theme's kit look
 * decides the extras, such as the arrow image, the corner arcs and the checkmark. Nothing is kept
 * between calls, so a changed theme or state shows as soon as look() is asked again.
 */
#include "lumora/uikit/dropdown_expand_button_style.h"
#include "lumora/uikit/dropdown_main_button_style.h"
#include "lumora/uikit/interaction_state.h"
#include "lumora/uikit/kit_palette.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

namespace {

using R = ColorAsset;

// Values stand in the order normal, hovered, pressed, disabled. The head tables stop there, since
// the head's look() passes false for the selected flag.
const StateValues<ColorAsset> kHeadLabel{R::comboBoxForegroundColorNormal, R::comboBoxForegroundColorHovered,
                                         R::comboBoxForegroundColorPressed,
                                         R::comboBoxForegroundColorDisabled};
const StateValues<ColorAsset> kHeadLabelModelTitle{
    R::comboBoxForegroundColorNormalModelTitle, R::comboBoxForegroundColorHoveredModelTitle,
    R::comboBoxForegroundColorPressedModelTitle, R::comboBoxForegroundColorDisabledModelTitle};
const StateValues<ColorAsset> kHeadBorder{R::comboBoxBorderColorNormal, R::comboBoxBorderColorHovered,
                                          R::comboBoxBorderColorPressed, R::comboBoxBorderColorDisabled};
const StateValues<ColorAsset> kHeadBorderModelTitle{
    R::comboBoxBorderColorNormalModelTitle, R::comboBoxBorderColorHoveredModelTitle,
    R::comboBoxBorderColorPressedModelTitle, R::comboBoxBorderColorDisabledModelTitle};
const StateValues<ColorAsset> kHeadFill{
    R::comboBoxItemBackgroundColorNormal, R::comboBoxItemBackgroundColorHovered,
    R::comboBoxItemBackgroundColorPressed, R::comboBoxItemBackgroundColorDisabled};
const StateValues<ColorAsset> kHeadCorner{R::comboBoxCornerColorNormal, R::comboBoxCornerColorHovered,
                                          R::comboBoxCornerColorPressed, R::comboBoxCornerColorDisabled};
const StateValues<const char*> kQorClosedArrow{"qor/combobox_down_n", "qor/combobox_down_h",
                                               "qor/combobox_down_p", "qor/combobox_down_d"};

// Rows can be selected, so their tables carry a fifth value after the disabled one.
const StateValues<ColorAsset> kRowLabel{
    R::comboBoxItemForegroundColorNormal, R::comboBoxItemForegroundColorHovered,
    R::comboBoxItemForegroundColorPressed, R::comboBoxItemForegroundColorDisabled,
    R::comboBoxItemForegroundColorSelected};
const StateValues<ColorAsset> kRowBackground{
    R::comboBoxItemBackgroundNormal, R::comboBoxItemBackgroundHovered, R::comboBoxItemBackgroundPressed,
    R::comboBoxItemBackgroundDisabled, R::comboBoxItemBackgroundSelected};

std::string headArrowName(KitLook look, InteractionState state, bool open, bool modelTitle) {
    // Only the closed qor arrow varies with the state; the other names depend on the look and the
    // open flag. The model title suffix exists for the standard look alone: a closed head gives
    // "standard/combobox_down_n_modelTitle", while velmor ignores the flag.
    switch (look) {
        case KitLook::velmor:
            return open ? "velmor/combobox_up_n" : "velmor/combobox_down_n";
        case KitLook::qor:
            return open ? "qor/combobox_down_n" : kQorClosedArrow[state];
        case KitLook::standard:
            break;
    }
    std::string name = open ? "standard/combobox_up_n" : "standard/combobox_down_n";
    return modelTitle ? name + "_modelTitle" : name;
}

}  // namespace

DropdownHeadLook DropdownMainButtonStyle::look(const ButtonConfiguration& c,
                                               const ThemeEnvironment& theme) const {
    const InteractionState state = buttonState({c.isEnabled, c.isPressed, c.isHovered, false});
    const KitLook kit = kitLook(theme.currentTheme());
    DropdownHeadLook look;
    look.width = width;
    look.height = height;
    look.labelColor = theme.themedColor((isModelTitleOnly ? kHeadLabelModelTitle : kHeadLabel)[state]);
    look.borderColor = theme.themedColor((isModelTitleOnly ? kHeadBorderModelTitle : kHeadBorder)[state]);
    look.fillColor = theme.themedColor(kHeadFill[state]);
    // The arc colour stays unset in the other looks, and the head's paintEvent() takes that as the
    // sign to draw no arcs.
    if (kit == KitLook::qor) {
        look.cornerArcColor = theme.themedColor(kHeadCorner[state]);
    }
    // A disabled head always shows its closed arrow, also over an open list.
    const bool open = c.isEnabled && isDropdownVisible;
    look.arrow = ImageRef{headArrowName(kit, state, open, isModelTitleOnly), bundle};
    return look;
}

DropdownRowLook DropdownExpandButtonStyle::look(const ButtonConfiguration& c,
                                                const ThemeEnvironment& theme) const {
    const InteractionState state = selectedFirstState({c.isEnabled, c.isPressed, c.isHovered, isSelected});
    DropdownRowLook look;
    look.width = width;
    look.height = height;
    look.labelColor = theme.themedColor(kRowLabel[state]);
    look.backgroundColor = theme.themedColor(kRowBackground[state]);
    // Without a checkmark the row's label may run to the right edge; with one it ends where the
    // mark begins.
    if (isSelected && kitLook(theme.currentTheme()) == KitLook::velmor) {
        look.checkmark = ImageRef{"velmor/combobox_checkmark", bundle};
    }
    return look;
}

}  // namespace lumora::sdk
