#pragma once

#include "lumora/contract/theme_key.h"
#include "lumora/uikit/button_look.h"
#include "lumora/uikit/color_asset.h"

namespace lumora::app {

// The five states of a sidebar button, decided in this order on every drawing.
enum class SidebarButtonState { disabled, selected, pressed, hovered, normal };

SidebarButtonState sidebarButtonState(const sdk::ButtonConfiguration& configuration, bool selected);

// What a feature button shows in a state: which of its two icons, and its colour roles.
struct SidebarItemLook {
    bool selectedIcon = false;
    sdk::ColorAsset indicator;
    sdk::ColorAsset foreground;
    sdk::GradientAsset background;
};
SidebarItemLook sidebarItemLook(const sdk::ButtonConfiguration& configuration, bool selected);

// What a fixed button shows: one of its five icons and the label colour role.
struct SidebarFixedLook {
    sdk::ImageRef icon;
    sdk::ColorAsset foreground;
};
SidebarFixedLook sidebarFixedLook(const sdk::ButtonConfiguration& configuration, bool selected,
                                  const sdk::SidebarFixedButtonIconSet& icons);

}  // namespace lumora::app
