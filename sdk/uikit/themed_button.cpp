/*
 * Common ground for buttons drawn from the theme: it asks for a repaint when the environment
 * reports a change and when the pointer enters or leaves. No painting is done here, only the state
 * for it is kept. The environment is used for as long as the button exists, so it must outlive the
 * button.
 */
#include "lumora/uikit/themed_button.h"

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

ThemedButton::ThemedButton(ThemeEnvironment& theme, const QString& label, QWidget* parent)
    : QAbstractButton(parent), theme_(theme) {
    installControlSupport();
    setFocusRingShape(*this, nullptr, &theme_);
    setText(label);
    // Makes Qt request a repaint when the pointer enters or leaves the widget.
    setAttribute(Qt::WA_Hover, true);
    // The callback holds a bare this, so it must not run once the button is gone; the connection
    // is kept in a member of the button. update() only schedules a repaint, so several changes in
    // a row can end in a single paint.
    themeConnection_ = theme_.observe([this] { update(); });
}

void ThemedButton::setHovered(bool hovered) {
    // Repeated enter or leave events with the same state cause no extra repaint request.
    if (hovered_ != hovered) {
        hovered_ = hovered;
        update();
    }
}

void ThemedButton::enterEvent(QEnterEvent* event) {
    // The flag is set before the base class sees the event, so code run from the base handler
    // already finds the new hover state.
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void ThemedButton::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

}  // namespace lumora::sdk
