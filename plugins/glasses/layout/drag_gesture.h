#pragma once

#include <QPointF>
#include <optional>

namespace lumora::veyra {

// A press that becomes a drag once the pointer is 10 points away from it, as every gesture of the
// layout editors; a release before that is a click. Points in one space that does not move with the
// dragged view (the parent's, or the screen's).
class DragGesture {
public:
    static constexpr double kMinimumDistance = 10;

    struct End {
        bool wasDrag = false;
        QPointF translation;
    };

    void press(QPointF at);
    bool isPressed() const { return pressAt_.has_value(); }
    bool isDragging() const { return dragging_; }
    // The translation from the press once the gesture is a drag; none before that or without a press.
    std::optional<QPointF> move(QPointF at);
    // None without a press.
    std::optional<End> release(QPointF at);

private:
    std::optional<QPointF> pressAt_;
    bool dragging_ = false;
};

}  // namespace lumora::veyra
