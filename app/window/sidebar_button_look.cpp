/*
 * Turns a sidebar button's flags into the icon and colours to paint. sidebarButtonState() reduces
 * the flags to one state, and the two look functions map that state to assets, one for feature
 * buttons and one for fixed buttons. Nothing is drawn or stored here; the callers resolve the
 * colour and gradient names against the current theme.
 */
#include "lumora/app/sidebar_button_look.h"

namespace lumora::app {

using sdk::ColorAsset;
using sdk::GradientAsset;

// The order of the tests is the priority, as several flags can hold at once: a selected button
// under the pointer is selected and not hovered, and a disabled one is disabled whatever else is
// set.
SidebarButtonState sidebarButtonState(const sdk::ButtonConfiguration& configuration, bool selected) {
    if (!configuration.isEnabled) return SidebarButtonState::disabled;
    if (selected) return SidebarButtonState::selected;
    if (configuration.isPressed) return SidebarButtonState::pressed;
    if (configuration.isHovered) return SidebarButtonState::hovered;
    return SidebarButtonState::normal;
}

SidebarItemLook sidebarItemLook(const sdk::ButtonConfiguration& configuration, bool selected) {
    switch (sidebarButtonState(configuration, selected)) {
        // So a disabled button under the pointer shows its selected icon in the disabled colours,
        // and one with no other flag shows the default icon.
        case SidebarButtonState::disabled:
            // No disabled icon: the icon follows the other flags.
            return {selected || configuration.isPressed || configuration.isHovered,
                    ColorAsset::sidebarIndicatorColorDisabled, ColorAsset::sidebarForegroundColorDisabled,
                    GradientAsset::sidebarBackgroundColorDisabled};
        case SidebarButtonState::selected:
            return {true, ColorAsset::sidebarIndicatorColorSelected,
                    ColorAsset::sidebarForegroundColorSelected,
                    GradientAsset::sidebarBackgroundColorSelected};
        case SidebarButtonState::pressed:
            return {true, ColorAsset::sidebarIndicatorColorPressed, ColorAsset::sidebarForegroundColorPressed,
                    GradientAsset::sidebarBackgroundColorPressed};
        case SidebarButtonState::hovered:
            return {true, ColorAsset::sidebarIndicatorColorHovered, ColorAsset::sidebarForegroundColorHovered,
                    GradientAsset::sidebarBackgroundColorHovered};
        // Leaves the switch for the return below it, which also gives the function a result on
        // every path.
        case SidebarButtonState::normal:
            break;
    }
    return {false, ColorAsset::sidebarIndicatorColorDefault, ColorAsset::sidebarForegroundColorDefault,
            GradientAsset::sidebarBackgroundColorDefault};
}

// Unlike feature buttons, fixed buttons have an icon for each state, the disabled one included,
// and their look carries neither an indicator nor a background.
SidebarFixedLook sidebarFixedLook(const sdk::ButtonConfiguration& configuration, bool selected,
                                  const sdk::SidebarFixedButtonIconSet& icons) {
    switch (sidebarButtonState(configuration, selected)) {
        case SidebarButtonState::disabled:
            return {icons.disabledIcon.get(), ColorAsset::sidebarForegroundColorDisabled};
        case SidebarButtonState::selected:
            return {icons.selectedIcon.get(), ColorAsset::sidebarForegroundColorSelected};
        case SidebarButtonState::pressed:
            return {icons.pressedIcon.get(), ColorAsset::sidebarForegroundColorPressed};
        case SidebarButtonState::hovered:
            return {icons.hoveredIcon.get(), ColorAsset::sidebarForegroundColorHovered};
        case SidebarButtonState::normal:
            break;
    }
    return {icons.defaultIcon.get(), ColorAsset::sidebarForegroundColorDefault};
}

}  // namespace lumora::app
