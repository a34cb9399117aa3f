/*
 * A radio button that paints itself: a ring, an optional disc and dot, and the label to their
 * right. Pointer events and the button's pressed and released signals write local flags into
 * style_, while outside hover and press bindings merely ask for a repaint. paintEvent then draws
 * whatever currentLook() gives for that moment. The toggled flag lives in style_ as well and is
 * changed in this code through setToggled, not by a click.
 */
#include "lumora/uikit/radio_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/kit_qt.h"

namespace lumora::sdk {

RadioButton::RadioButton(ThemeEnvironment& theme, const QString& label, bool toggled,
                         std::optional<Binding<bool>> isHovered, std::optional<Binding<bool>> isPressed,
                         QWidget* parent)
    : ThemedButton(theme, label, parent), style_(toggled, std::move(isHovered), std::move(isPressed)) {
    // Both bindings are optional, so an unset one is skipped. The callback stores nothing, because
    // the bound value belongs to its owner and is not copied into the local flags.
    for (const auto* binding : {&style_.externalHovered, &style_.externalPressed}) {
        if (*binding) {
            bindingConnections_.push_back((*binding)->observe([this] { update(); }));
        }
    }
    QObject::connect(this, &QAbstractButton::pressed, this, [this] {
        style_.setLocalPressed(true);
        update();
    });
    QObject::connect(this, &QAbstractButton::released, this, [this] {
        style_.setLocalPressed(false);
        update();
    });
    const QFontMetricsF metrics(kitFont(RadioLook::kFontSize));
    // The size is fixed once, from the label given here. Fractions are rounded up so that the last
    // glyph is not cut: an indicator, padding and text of 83.2 together give a width of 84. The
    // height is the larger of circle and text line.
    setFixedSize(static_cast<int>(std::ceil(RadioLook::kIndicatorWidth + RadioLook::kLabelPadding +
                                            metrics.horizontalAdvance(label))),
                 static_cast<int>(std::ceil(std::max(RadioLook::kIndicatorWidth, metrics.height()))));
    ControlDescription description;
    description.role = QAccessible::RadioButton;
    // The flag is read when the description is asked, so it needs no refresh after setToggled. An
    // unchecked button still returns a filled optional holding false, which differs from having no
    // checked state.
    description.checked = [this] { return std::optional(style_.toggled); };
    describeControl(*this, std::move(description));
}

// Repaints on every call but reports a state change only when the flag really flips, so setting
// the same value twice is announced once. The new flag is stored before the report, so a listener
// that reads it back gets the new state.
void RadioButton::setToggled(bool toggled) {
    const bool changed = style_.toggled != toggled;
    style_.toggled = toggled;
    update();
    if (changed) controlStateChanged(*this);
}

void RadioButton::enterEvent(QEnterEvent* event) {
    // The flag is set before the base handler runs, so anything done there already works with the
    // new hover state.
    style_.setLocalHovered(true);
    ThemedButton::enterEvent(event);
}

void RadioButton::leaveEvent(QEvent* event) {
    style_.setLocalHovered(false);
    ThemedButton::leaveEvent(event);
}

void RadioButton::paintEvent(QPaintEvent*) {
    const RadioLook look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(RadioLook::kIndicatorWidth / 2, height() / 2.0);
    // The ring's 1-point line lies inside the 20-point circle.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(toQColor(look.ring), 1.0));
    // The pen is centred on the outline, so the radius is cut by half its width: 10 - 0.5 = 9.5,
    // and the line covers 9 to 10.
    painter.drawEllipse(centre, RadioLook::kIndicatorWidth / 2 - 0.5, RadioLook::kIndicatorWidth / 2 - 0.5);
    // Disc and dot are pure fills; with the ring's pen left on they would grow by half a point all
    // round.
    painter.setPen(Qt::NoPen);
    if (look.disc) {
        painter.setBrush(toQColor(*look.disc));
        painter.drawEllipse(centre, RadioLook::kDiscWidth / 2, RadioLook::kDiscWidth / 2);
    }
    // Drawn after the disc, which would otherwise cover it.
    if (look.dot) {
        painter.setBrush(toQColor(*look.dot));
        painter.drawEllipse(centre, look.dotWidth / 2, look.dotWidth / 2);
    }
    painter.setFont(kitFont(RadioLook::kFontSize));
    // Text is drawn with the pen, which was switched off for the fills above.
    painter.setPen(toQColor(look.label));
    // The same offset as in the constructor's width, so the label gets the room that was measured
    // for it.
    const double left = RadioLook::kIndicatorWidth + RadioLook::kLabelPadding;
    painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace lumora::sdk
