/*
 * Works out where the scroller's slot and knob lie and which colour the knob has, and turns a drag
 * into a value from 0 to 1.
 */
#include "lumora/uikit/custom_scroller_model.h"

namespace lumora::sdk {

Rect CustomScrollerModel::slotRect(double width, double height) const {
    return Rect{(width - slotWidth) / 2, 0, slotWidth, height};
}

Rect CustomScrollerModel::knobRect(double width, double height) const {
    return Rect{(width - knobWidth) / 2, value_ * (height - knobHeight), knobWidth, knobHeight};
}

Rect CustomScrollerModel::knobDrawRect(double width, double height) const {
    const Rect knob = knobRect(width, height);
    return Rect{knob.x + knobInsetSize, knob.y + knobInsetSize, knob.width - 2 * knobInsetSize,
                knob.height - 2 * knobInsetSize};
}

Color CustomScrollerModel::knobColor() const {
    if (isMousePressed) return colors.knobPressedColor;
    if (isMouseOver) return colors.knobHoverColor;
    return colors.knobNormalColor;
}

void CustomScrollerModel::press(Point location) {
    isMousePressed = true;
    initialMouseLocation = location;
    knobPosition = value_;
}

double CustomScrollerModel::dragTo(Point location, double height) {
    // The drag is measured from the press, not from the last move: pressed at y 50 with value 0.25
    // and height 200, a move to y 90 gives 0.25 + 40 / 200 = 0.45.
    double next = knobPosition + (location.y - initialMouseLocation.y) / height;
    if (next > 1) {
        next = 1;
    } else if (next <= 0 || !(next == next)) {  // a zero-height scroller gives no number
        next = 0;
    }
    value_ = next;
    return value_;
}

}  // namespace lumora::sdk
