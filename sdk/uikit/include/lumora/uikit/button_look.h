#pragma once

#include <optional>
#include <variant>

#include "lumora/uikit/color.h"

namespace lumora::sdk {

// What the framework tells a button style when the button is drawn.
struct ButtonConfiguration {
    bool isPressed = false;
    bool isEnabled = true;
    bool isHovered = false;
};

// Everything a button style decides for one drawing, in points; painted by one painter so that the
// styles stay plain data and can be checked without pixels.
struct ButtonLook {
    double width = 0;
    double height = 0;
    double fontSize = 16;
    double padding = 0;  // transparent space around the box on all four sides

    // Nothing: the default text colour of the page.
    std::optional<Color> textColor;
    // A gradient runs from the box's top edge (first colour) to its bottom edge (last colour).
    std::variant<std::monostate, Color, Gradient> background;
    // Box and background are clipped to a rounded rectangle of this radius; 0 keeps square corners.
    double cornerRadius = 0;
    // A 1-point outline along the clip shape.
    std::optional<Color> outline;
    // The Qor look's square frame and the L-shaped marks at its four corners (7-point arms).
    std::optional<Color> frame;
    std::optional<Color> cornerMarks;

    bool visible = true;  // false: nothing at all is drawn
};

}  // namespace lumora::sdk
