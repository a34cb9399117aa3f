#pragma once

// The kit's one focus indicator: a ring in the look's accent around the control that has the keyboard
// focus, drawn a point outside the control on the ground it stands on, so that no colour of the
// control itself can hide it. The kit draws it, for every control of a window, while the focus was
// last moved from the keyboard; a press of the pointer takes it away until the next key moves it.

#include <QColor>
#include <QRectF>
#include <functional>

#include "lumora/contract/theme_key.h"

class QWidget;

namespace lumora::sdk {

class ThemeEnvironment;

// The ground a look's pages stand on (for the Qor look, the dark of its picture).
QColor lookGround(const ThemeKey& key);

// The ring's colour in the current look: the look's accent, taken toward the look's text colour
// until it stands out from the look's ground as far as that text does, up to the 4.5:1 text needs.
QColor focusRingColor(const ThemeEnvironment& theme);
inline constexpr double kFocusRingWidth = 2;
// Between the control's box and the ring.
inline constexpr double kFocusRingGap = 1;

// Where the ring goes around a control, in the control's coordinates: the box it surrounds and the
// box's corner radius. Without one, the ring surrounds the whole widget with a radius of 4.
struct FocusRingShape {
    QRectF box;
    double radius = 4;
};
// `shape` is asked each time the ring is placed (none: the whole widget); `theme` colours the ring
// where the control's tree has no theme environment installed, and stays when a later call gives none.
void setFocusRingShape(QWidget& control, std::function<FocusRingShape()> shape,
                       ThemeEnvironment* theme = nullptr);
FocusRingShape focusRingShape(const QWidget& control);
// Places the ring again when what it surrounds moved within the control (a slider's knob).
void focusRingShapeChanged(const QWidget& control);

// Whether the ring shows around `control`: it has the focus, and the focus of its window was moved
// from the keyboard since the pointer was last pressed there.
bool showsFocusRing(const QWidget& control);

// The widget that draws the ring in `window` while it shows; null otherwise. For tests and the walk.
QWidget* shownFocusRing(const QWidget& window);

}  // namespace lumora::sdk
