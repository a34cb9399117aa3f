#pragma once

#include <optional>

#include "lumora/contract/theme_key.h"
#include "lumora/uikit/color.h"
#include "lumora/uikit/interaction_state.h"

namespace lumora::sdk {

// Colours that the kit's controls draw as fixed values rather than through the look tables. Kept
// here, in one place, so every control and a later one use the same values.

// The Qor look of the kit's buttons (the dialog button style keeps a copy as its own fields).
struct QorButtonColors {
    Color qorGray = Color::rgb(81, 81, 81);
    Color qorBlackHalfOpacity = Color::black().withOpacity(0.5);
    Color qorBlueHover = Color::rgb(0, 64, 76);
    std::optional<Color> qorPrimaryForegroundDisabled = Color::fromHex("#5E5E5E");
    std::optional<Color> qorPrimaryForegroundNormal = Color::fromHex("#FFFFFF");
    Color qorPrimaryBorderDisabled = Color::rgb(38, 38, 38);
    Color qorPrimaryBorderPressed = Color::rgb(91, 91, 91);
    Color qorPrimaryBorderHover = Color::rgb(0, 128, 153);
    Color qorPrimaryBorderNormal = Color::rgb(91, 91, 91);
    Color qorPrimaryCornerStrokeDisabled = Color::rgb(94, 94, 94);
    Color qorPrimaryCornerStrokePressed = Color::white();
    Color qorPrimaryCornerStrokeHover = Color::rgb(0, 213, 255);
    Color qorPrimaryCornerStrokeNormal = Color::white();
    std::optional<Color> qorSecondaryForegroundDisabled = Color::fromHex("#5E5E5E");
    std::optional<Color> qorSecondaryForegroundNormal = Color::fromHex("#FFFFFF");
    std::optional<Color> qorSecondaryBackgroundDisabled = Color::fromHex("#171717");
    Color qorSecondaryBackgroundPressed = Color::rgb(153, 0, 48, 0.2);
    Color qorSecondaryBackgroundHover = Color::rgb(0, 128, 153, 0.2);
    Color qorSecondaryBackgroundNormal = Color::black().withOpacity(128.0 / 255.0);
    Color qorSecondaryBorderDisabled = Color::rgb(38, 38, 38);
    Color qorSecondaryBorderPressed = Color::rgb(153, 0, 48);
    Color qorSecondaryBorderHover = Color::rgb(0, 128, 153);
    Color qorSecondaryBorderNormal = Color::rgb(91, 91, 91);
    Color qorSecondaryCornerStrokeDisabled = Color::rgb(94, 94, 94);
    Color qorSecondaryCornerStrokePressed = Color::rgb(255, 0, 80);
    Color qorSecondaryCornerStrokeHover = Color::rgb(0, 213, 255);
    Color qorSecondaryCornerStrokeNormal = Color::white();
};

// The seven look fields of the kit's dialogs, one set per look.
struct DialogLook {
    Color titleBackgroundColor;
    Color dialogBackgroundColor;
    Color borderColor;
    double borderWidth = 0;
    double cornerRadius = 0;
    Color textForegroundColor;
    Color titleForegroundColor;
};

// Which of the three looks a view draws: "velmorTheme", "qorTheme", anything else standard.
enum class KitLook { velmor, qor, standard };

inline KitLook kitLook(const ThemeKey& key) {
    if (key.key() == "velmorTheme") return KitLook::velmor;
    if (key.key() == "qorTheme") return KitLook::qor;
    return KitLook::standard;
}

struct DialogLooks {
    DialogLook velmor;
    DialogLook standard;
    DialogLook gaming;  // the Qor look

    DialogLook forLook(KitLook look) const {
        return look == KitLook::velmor ? velmor : look == KitLook::qor ? gaming : standard;
    }
};

// The basic and timer dialogs.
DialogLooks messageDialogLooks();
// The download dialog.
DialogLooks downloadDialogLooks();

// The overlay scroller's fixed colours.
struct ScrollerColors {
    Color slotDefaultColor = Color::rgb(51, 56, 69, 0.5);
    Color knobNormalColor = Color::rgb(205, 172, 131);
    Color knobHoverColor = Color::rgb(250, 222, 189);
    Color knobPressedColor = Color::rgb(205, 172, 131);
};

}  // namespace lumora::sdk
