#pragma once

#include <QObject>

class QCursor;
class QWidget;

namespace lumora::veyra {

// The cursors shown over every window of the application, last pushed on top. Main thread only.
class CursorStack {
public:
    virtual ~CursorStack() = default;
    virtual void push(const QCursor& cursor) = 0;
    virtual void pop() = 0;
};

// The application's override-cursor stack.
CursorStack& applicationCursorStack();

// The pointing-hand cursor of one view while the pointer is over it. The view pops only a cursor
// it pushed itself, so a leave without a matching enter leaves another component's cursor alone,
// and a view destroyed while hovered takes its cursor with it. Made a child of the view, it lives
// and dies with it. Main thread only.
class PointingHandHover : public QObject {
public:
    explicit PointingHandHover(QWidget* view, CursorStack& stack = applicationCursorStack());
    ~PointingHandHover() override;

    // True pushes the pointing hand unless this view's is already shown; false pops it if shown.
    void setPointingHandCursor(bool hovering);
    bool isShowingCursor() const { return pushed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CursorStack& stack_;
    bool pushed_ = false;
};

}  // namespace lumora::veyra
