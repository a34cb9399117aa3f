/*
 * Builds the triangle of an arrow button and picks its colours. The path gives three corner points
 * for a direction inside a rectangle, and the style combines a shape of its own direction with the
 * colours for the current interaction state.
 */
#include "lumora/uikit/arrow_shape.h"

#include "lumora/uikit/arrow_shape_button_style.h"
#include "lumora/uikit/interaction_state.h"

namespace lumora::sdk {

// The second point is the tip in each direction. A right arrow in a 10 by 6 rectangle at the
// origin gives (0,0), (10,3), (0,6).
std::array<ArrowShape::Point, 3> ArrowShape::path(double x, double y, double width, double height) const {
    const double minX = x, midX = x + width / 2, maxX = x + width;
    const double minY = y, midY = y + height / 2, maxY = y + height;
    switch (direction) {
        case ArrowDirection::left:
            return {{{maxX, minY}, {minX, midY}, {maxX, maxY}}};
        case ArrowDirection::right:
            return {{{minX, minY}, {maxX, midY}, {minX, maxY}}};
        case ArrowDirection::up:
            return {{{minX, maxY}, {midX, minY}, {maxX, maxY}}};
        // Down leaves the switch so that the final return serves it and the function returns on
        // every path.
        case ArrowDirection::down:
            break;
    }
    return {{{minX, minY}, {midX, maxY}, {maxX, minY}}};
}

ArrowButtonLook ArrowShapeButtonStyle::look(const ButtonConfiguration& c) const {
    const Color chevron = Color::rgb(252, 217, 175);
    ArrowButtonLook look;
    look.shape = ArrowShape{direction};
    switch (buttonState({c.isEnabled, c.isPressed, c.isHovered, false})) {
        case InteractionState::disabled:
            look.background = look.border = Color::clear();
            look.chevron = Color::rgb(167, 168, 172);
            break;
        case InteractionState::pressed:
            look.background = Color::rgb(205, 172, 131, 0.2);
            look.border = Color::rgb(177, 137, 87);
            look.chevron = chevron;
            break;
        case InteractionState::hovered:
            look.background = Color::rgb(223, 185, 146, 0.1);
            look.border = Color::rgb(205, 172, 131);
            look.chevron = chevron;
            break;
        // States without a case above show the chevron alone, on a clear background and border.
        default:
            look.background = look.border = Color::clear();
            look.chevron = chevron;
            break;
    }
    return look;
}

}  // namespace lumora::sdk
