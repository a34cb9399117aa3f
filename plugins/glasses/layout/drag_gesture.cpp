/*
 * Sorts a press, its moves and its release into a click or a drag, keeping only the press point
 * and a flag between calls.
 */
#include "layout/drag_gesture.h"

#include <cmath>

namespace lumora::veyra {

void DragGesture::press(QPointF at) {
    pressAt_ = at;
    dragging_ = false;
}

std::optional<QPointF> DragGesture::move(QPointF at) {
    if (!pressAt_) {
        return std::nullopt;
    }
    const QPointF translation = at - *pressAt_;
    if (!dragging_ && std::hypot(translation.x(), translation.y()) < kMinimumDistance) {
        return std::nullopt;
    }
    // Stays set until the release or a new press, so coming back within 10 points is still a drag.
    dragging_ = true;
    return translation;
}

std::optional<DragGesture::End> DragGesture::release(QPointF at) {
    if (!pressAt_) {
        return std::nullopt;
    }
    const End end{dragging_, at - *pressAt_};
    pressAt_.reset();
    dragging_ = false;
    return end;
}

}  // namespace lumora::veyra
