/*
 * Paints a checkbox with its label and reports its state to assistive technology. The style object
 * holds the check state; painting derives a look from it and draws either an empty outlined box or
 * a filled one with a tick or a dash. Changing the state replaces the style, requests a repaint
 * and announces a real change.
 */
#include "lumora/uikit/checkbox_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <cmath>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/kit_qt.h"

namespace lumora::sdk {

namespace {

constexpr double kBox = CheckboxButtonStyle::kBoxSize;

// The check mark: the 10 x 5 shape turned by -45 degrees about the middle of its leading edge, with
// 4 points of padding on top and on the leading side, centred in the box.
QPainterPath checkmarkPath(const QRectF& box) {
    // The padded frame is 14 by 9 and is centred before the padding is added. For a box of side 16
    // at the origin, the shape would start at (5, 7.5).
    const double frameWidth = 10 + 4, frameHeight = 5 + 4;
    const QPointF shapeOrigin(box.left() + (kBox - frameWidth) / 2 + 4,
                              box.top() + (kBox - frameHeight) / 2 + 4);
    const auto points = CheckmarkShape{}.path(shapeOrigin.x(), shapeOrigin.y(), 10, 5);
    QPainterPath path;
    path.moveTo(points[0].x, points[0].y);
    path.lineTo(points[1].x, points[1].y);
    path.lineTo(points[2].x, points[2].y);
    const QPointF anchor(shapeOrigin.x(), shapeOrigin.y() + 2.5);
    QTransform turn;
    // Qt applies the last call to the points first: the anchor moves to the origin, the shape is
    // turned there, then it moves back. Swapping the translations would swing the mark out of
    // place.
    turn.translate(anchor.x(), anchor.y());
    turn.rotate(-45);
    turn.translate(-anchor.x(), -anchor.y());
    return turn.map(path);
}

}  // namespace

CheckboxButton::CheckboxButton(ThemeEnvironment& theme, const QString& label, CheckboxState state,
                               QWidget* parent)
    : ThemedButton(theme, label, parent), style_(state) {
    setFixedSize(sizeHint());
    ControlDescription description;
    description.role = QAccessible::CheckBox;
    // The state is read from the style at each question, so the description need not be replaced
    // when the state changes.
    description.checked = [this] { return std::optional(style_.checkState == CheckboxState::checked); };
    describeControl(*this, std::move(description));
}

void CheckboxButton::setCheckState(CheckboxState state) {
    // The comparison has to come before the style is replaced, or no change would ever be
    // announced.
    const bool changed = style_.checkState != state;
    style_ = CheckboxButtonStyle(state);
    update();
    if (changed) controlStateChanged(*this);
}

QSize CheckboxButton::sizeHint() const {
    const QFontMetricsF metrics(kitFont(CheckboxButtonStyle::kFontSize));
    const double width = kBox + CheckboxButtonStyle::kLabelSpacing + metrics.horizontalAdvance(text());
    // Rounding up keeps a fractional label width from being cut off.
    return QSize(static_cast<int>(std::ceil(width)),
                 static_cast<int>(std::ceil(std::max(kBox, metrics.height()))));
}

void CheckboxButton::paintEvent(QPaintEvent*) {
    const CheckboxLook look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(0, (height() - kBox) / 2, kBox, kBox);
    if (look.state == CheckboxState::unchecked) {
        QPen pen(toQColor(look.box), 1.0);
        pen.setMiterLimit(10);
        // The inset of half the pen width keeps the line inside the box, and radius 1.5 plus that
        // half gives the filled box's outer radius of 2.
        strokePath(painter, roundedRectPath(box.adjusted(0.5, 0.5, -0.5, -0.5), 1.5), pen);
    } else {
        painter.fillPath(roundedRectPath(box, 2), toQColor(look.box));
        if (look.state == CheckboxState::checked) {
            QPen pen(toQColor(look.symbol), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            strokePath(painter, checkmarkPath(box), pen);
        } else {
            // The remaining state is drawn as a dash, 8 wide and 2 high, about the centre of the
            // box.
            painter.fillRect(QRectF(box.center().x() - 4, box.center().y() - 1, 8, 2), toQColor(look.symbol));
        }
    }
    painter.setPen(toQColor(look.label));
    painter.setFont(kitFont(CheckboxButtonStyle::kFontSize));
    const double labelX = kBox + CheckboxButtonStyle::kLabelSpacing;
    painter.drawText(QRectF(labelX, 0, width() - labelX, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace lumora::sdk
