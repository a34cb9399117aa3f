#pragma once

#include <optional>

#include "lumora/uikit/binding.h"
#include "lumora/uikit/color.h"

namespace lumora::sdk {

class ThemeEnvironment;

// What one choice draws: a 20-point ring, a 19-point disc and a centre dot inside it, then the label.
struct RadioLook {
    static constexpr double kIndicatorWidth = 20;
    static constexpr double kDiscWidth = 19;
    static constexpr double kFontSize = 16;
    static constexpr double kLabelPadding = 12;

    Color ring;
    std::optional<Color> disc;
    double dotWidth = 0;  // 0: no dot
    std::optional<Color> dot;
    Color label;
};

// One choice of a group of mutually exclusive choices. Hover and press are the style's own unless the
// caller passes bindings of its own, which the style then only reads.
class RadioButtonStyle {
public:
    RadioButtonStyle(bool on, std::optional<Binding<bool>> isHovered, std::optional<Binding<bool>> isPressed)
        : toggled(on), externalHovered(std::move(isHovered)), externalPressed(std::move(isPressed)) {}

    // What the pointer and the button report; ignored while the caller's binding is present.
    void setLocalHovered(bool hovered) {
        if (!externalHovered) localHovered = hovered;
    }
    void setLocalPressed(bool pressed) {
        if (!externalPressed) localPressed = pressed;
    }
    bool effectiveHovered() const { return externalHovered ? externalHovered->get() : localHovered; }
    bool effectivePressed() const { return externalPressed ? externalPressed->get() : localPressed; }

    RadioLook look(bool isEnabled, const ThemeEnvironment& theme) const;

    bool toggled;
    bool localHovered = false;
    bool localPressed = false;
    std::optional<Binding<bool>> externalHovered;
    std::optional<Binding<bool>> externalPressed;
};

}  // namespace lumora::sdk
