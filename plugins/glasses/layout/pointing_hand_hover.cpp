/*
 * Watches one view's events and turns them into at most one cursor on a shared stack. The pushed_
 * flag links the event filter, direct calls and the destructor, so that each push is matched by
 * one pop.
 */
#include "layout/pointing_hand_hover.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace lumora::veyra {
namespace {

class OverrideCursorStack final : public CursorStack {
public:
    void push(const QCursor& cursor) override { QGuiApplication::setOverrideCursor(cursor); }
    void pop() override { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

CursorStack& applicationCursorStack() {
    // Built on the first call and shared by every hover object that is given no stack of its own.
    static OverrideCursorStack stack;
    return stack;
}

PointingHandHover::PointingHandHover(QWidget* view, CursorStack& stack) : QObject(view), stack_(stack) {
    view->setAttribute(Qt::WA_Hover, true);
    view->installEventFilter(this);
}

PointingHandHover::~PointingHandHover() { setPointingHandCursor(false); }

void PointingHandHover::setPointingHandCursor(bool hovering) {
    // Repeated calls stop here: two enters in a row push once, so a single leave is enough to undo
    // them.
    if (hovering == pushed_) {
        return;
    }
    if (hovering) {
        stack_.push(QCursor(Qt::PointingHandCursor));
    } else {
        stack_.pop();
    }
    pushed_ = hovering;
}

bool PointingHandHover::eventFilter(QObject* watched, QEvent* event) {
    // Enter and leave already arrive on the main thread, in order, so the cursor changes at once.
    switch (event->type()) {
        case QEvent::Enter:
            setPointingHandCursor(true);
            break;
        case QEvent::Leave:
        // A view hidden under the pointer gives its cursor back without waiting for a leave.
        case QEvent::Hide:
            setPointingHandCursor(false);
            break;
        default:
            break;
    }
    // The base filter returns false, so the view still receives the event.
    return QObject::eventFilter(watched, event);
}

}  // namespace lumora::veyra
