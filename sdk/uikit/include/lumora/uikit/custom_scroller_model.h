#pragma once

#include "lumora/uikit/geometry.h"
#include "lumora/uikit/kit_palette.h"

namespace lumora::sdk {

// The state and geometry of the kit's slim overlay scroller: a fixed-size knob on a translucent slot,
// dragged with the pointer. The value runs from 0 (start of the content) to 1 (its end).
class CustomScrollerModel {
public:
    double slotWidth = 10;
    double slotRadius = 5;  // kept for completeness; the slot is drawn square
    double knobWidth = 10;
    double knobHeight = 40;
    double knobInsetSize = 2;
    double knobRadius = 3;
    ScrollerColors colors;

    bool isMouseOver = false;
    bool isMousePressed = false;
    double knobPosition = 0;           // the value when the drag started
    Point initialMouseLocation{0, 0};  // the pointer when the drag started, in scroller coordinates

    double value() const { return value_; }
    void setValue(double value) { value_ = value; }

    // In a scroller of `width` x `height`.
    Rect slotRect(double width, double height) const;
    Rect knobRect(double width, double height) const;
    // The knob as drawn: inset on every side, corner radius knobRadius.
    Rect knobDrawRect(double width, double height) const;
    Color knobColor() const;

    void press(Point location);
    // The value from the drag so far: the start value plus the pointer's travel over the full height,
    // clamped to 0...1. Returns the new value.
    double dragTo(Point location, double height);
    void release() { isMousePressed = false; }

private:
    double value_ = 0;
};

}  // namespace lumora::sdk
