/*
 * Builds a slider row: an arrow button on either side of a track. SliderView owns the
 * SliderViewModel, and the track widget works directly on the track model inside it, so arrows,
 * drags and keys act on the same value. An arrow click goes to the model, whose change report then
 * moves the knob. ArrowShapeButton only draws itself and leaves the meaning of a click to the row.
 */
#include "lumora/uikit/slider_view.h"

#include <QPainter>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/slider_track_view.h"

namespace lumora::sdk {

ArrowShapeButton::ArrowShapeButton(ThemeEnvironment& theme, ArrowDirection direction, QWidget* parent)
    : ThemedButton(theme, QString(), parent), direction_(direction) {
    setFixedSize(static_cast<int>(ArrowButtonLook::kSize), static_cast<int>(ArrowButtonLook::kSize));
    // The ring follows the button's full rectangle with the corner radius of the box painted
    // below, so the two outlines match.
    setFocusRingShape(*this, [this] {
        return FocusRingShape{QRectF(rect()), ArrowButtonLook::kCornerRadius};
    });
}

void ArrowShapeButton::paintEvent(QPaintEvent*) {
    const ArrowButtonLook look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, ArrowButtonLook::kSize, ArrowButtonLook::kSize);
    // Painted from back to front: background, border, then the chevron.
    painter.fillPath(roundedRectPath(box, ArrowButtonLook::kCornerRadius), toQColor(look.background));
    outlineRoundedRect(painter, box, ArrowButtonLook::kCornerRadius, look.border);
    // Half the space left over on each axis goes before the chevron, which centres it. The path
    // gives its points in drawing order, with the second as the corner between the two strokes.
    const auto p = look.shape.path((ArrowButtonLook::kSize - ArrowButtonLook::kChevronWidth) / 2,
                                   (ArrowButtonLook::kSize - ArrowButtonLook::kChevronHeight) / 2,
                                   ArrowButtonLook::kChevronWidth, ArrowButtonLook::kChevronHeight);
    QPainterPath chevron(QPointF(p[0].x, p[0].y));
    chevron.lineTo(p[1].x, p[1].y);
    chevron.lineTo(p[2].x, p[2].y);
    // The miter join keeps the chevron's corner pointed, and flat caps end the strokes exactly at
    // the outer points.
    painter.setPen(QPen(toQColor(look.chevron), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
}

SliderView::SliderView(ThemeEnvironment& theme, double minValue, Binding<double> maxValue, bool hasMax,
                       Binding<double> value, Binding<double> lastValue, VcpFunc vcpFunc,
                       MonitorHandle deviceHandle, QWidget* parent)
    : QWidget(parent),
      model_(minValue, std::move(maxValue), hasMax, std::move(value), std::move(lastValue),
             std::move(vcpFunc), std::move(deviceHandle)) {
    // The row has a fixed size, so the children are placed once here and no layout is needed. They
    // are created from left to right, which is also the order Qt gives them for the Tab key.
    setFixedSize(static_cast<int>(SliderViewModel::kRowWidth), static_cast<int>(SliderViewModel::kRowHeight));
    left_ = new ArrowShapeButton(theme, ArrowDirection::left, this);
    left_->move(0, 0);
    track_ = new SliderTrackView(theme, model_.track(), this);
    // The track widget reaches half a knob past its frame, which starts after the arrow's padding.
    track_->move(static_cast<int>(SliderViewModel::kArrowSize + SliderViewModel::kTrackPadding -
                                  SliderTrackView::kOverhang),
                 0);
    right_ = new ArrowShapeButton(theme, ArrowDirection::right, this);
    right_->move(static_cast<int>(SliderViewModel::kRowWidth - SliderViewModel::kArrowSize), 0);
    // The click is passed on unchecked, since the model itself tests the limits before it steps.
    QObject::connect(left_, &QAbstractButton::clicked, this, [this] { model_.stepLeft(); });
    QObject::connect(right_, &QAbstractButton::clicked, this, [this] { model_.stepRight(); });
    // The arrows say what they do to the slider the row names (its accessible name).
    const auto arrowName = [this](const char* what) {
        return [this, what] {
            return accessibleName().isEmpty() ? QString(what) : QString(what) + " " + accessibleName();
        };
    };
    ControlDescription decrease;
    decrease.name = arrowName("Decrease");
    describeControl(*left_, std::move(decrease));
    ControlDescription increase;
    increase.name = arrowName("Increase");
    describeControl(*right_, std::move(increase));
}

}  // namespace lumora::sdk
