#pragma once

#include <optional>
#include <string>

#include "lumora/uikit/button_look.h"
#include "lumora/uikit/color.h"

namespace lumora::sdk {

class ThemeEnvironment;

// What the switch draws in one state. Shapes are centred in the 40 x 20 layout frame and moved
// sideways by their offset (positive to the right); the Qor track is wider than the frame.
struct SwitchLook {
    struct Shape {
        double width = 0;
        double height = 0;
        double cornerRadius = 0;
        double offset = 0;
        Color color;
        bool filled = true;  // false: a 1-point outline
    };
    struct Text {
        std::string key;  // a localisation key ("ON", "OFF") of the application's bundle
        Color color;
        double fontSize = 0;
        double offset = 0;  // inside the switch: from the centre; beside it: leading padding
    };

    static constexpr double kFrameWidth = 40;
    static constexpr double kFrameHeight = 20;

    std::optional<Shape> background;  // the on state's fill behind the frame
    Shape track;
    Shape knob;
    std::optional<Text> innerText;  // the Qor look's "ON"/"OFF" inside the switch
    std::optional<Text> sideText;   // the other looks' "ON"/"OFF" beside the switch
};

// The suite's on/off switch; draws the state it was built with and never changes the caller's value.
class SwitchButtonStyle {
public:
    static constexpr double kIconSize = 48;  // kept as a field of the style; the drawing reads it not

    SwitchButtonStyle(bool state, bool withText) : buttonState(state), showOnOffText(withText) {}

    SwitchLook look(const ButtonConfiguration& configuration, const ThemeEnvironment& theme) const;

    bool buttonState;
    bool showOnOffText;
    double buttonWidth = SwitchLook::kFrameWidth;
    double buttonHeight = SwitchLook::kFrameHeight;
};

}  // namespace lumora::sdk
