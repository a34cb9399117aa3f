/*
 * Draws a slider as two widgets, a bar and a child knob, and feeds mouse and keyboard input to a
 * SliderTrackModel. Both widgets convert the pointer to bar coordinates and call the same
 * dragChanged() and dragEnded(), so a drag may start on either. The views do not set the value
 * themselves: the model reports back through onChange, which moves the knob, repaints and informs
 * accessibility. The model is either passed in or created and owned by the view.
 */
#include "lumora/uikit/slider_track_view.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

namespace {

// The first two colours are the left and right ends of the gradient on the filled part; the third
// replaces the gradient when the slider is disabled.
const Color kStretchStart = Color::rgb(207, 160, 101);
const Color kStretchEnd = Color::rgb(223, 185, 146);
const Color kStretchDisabled = Color::rgb(142, 142, 147);  // the platform's standard grey
const Color kKnobLight = Color::rgb(248, 232, 211);
const Color kKnobRing = Color::rgb(250, 222, 189);
const Color kKnobDisabled = Color::rgb(101, 107, 122);
constexpr double kKnob = SliderTrackModel::kKnobDiameter;

// Rounds up, because widget sizes are whole numbers and rounding down would cut the drawing.
int ceiledPoints(double value) { return static_cast<int>(std::ceil(value)); }

}  // namespace

// Gives nothing for combinations with Control, Alt or Meta, which leaves them free for shortcuts.
// Shift is not checked, so Shift with an arrow key still steps.
std::optional<SliderKey> sliderKeyOf(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return std::nullopt;
    }
    switch (event.key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            return SliderKey::stepDown;
        case Qt::Key_Right:
        case Qt::Key_Up:
            return SliderKey::stepUp;
        case Qt::Key_PageDown:
            return SliderKey::pageDown;
        case Qt::Key_PageUp:
            return SliderKey::pageUp;
        case Qt::Key_Home:
            return SliderKey::home;
        case Qt::Key_End:
            return SliderKey::end;
        default:
            break;
    }
    return std::nullopt;
}

// Creates the model itself and hands it as a reference to the other constructor, which does the
// whole setup.
SliderTrackView::SliderTrackView(ThemeEnvironment& theme, Binding<double> sliderValue,
                                 Binding<double> lastSliderValue, double minValue, Binding<double> maxValue,
                                 bool hasMax, double sliderWidth, double sliderHeight, double sliderFullWidth,
                                 VcpFunc vcpFunc, MonitorHandle deviceHandle, QWidget* parent)
    : SliderTrackView(theme,
                      *new SliderTrackModel(std::move(sliderValue), std::move(lastSliderValue), minValue,
                                            std::move(maxValue), hasMax, sliderWidth, sliderHeight,
                                            sliderFullWidth, std::move(vcpFunc), std::move(deviceHandle)),
                      parent) {
    // The reference is bound once the delegated constructor has run, so ownership is taken here.
    // With the other constructor ownModel_ stays empty and the caller keeps the model.
    ownModel_.reset(&model_);
}

SliderTrackView::SliderTrackView(ThemeEnvironment& theme, SliderTrackModel& model, QWidget* parent)
    : QWidget(parent), theme_(theme), model_(model) {
    // The widget is wider than the slider by the overhang on both sides, so the knob is not cut
    // off when its centre stands at an end of the bar.
    setFixedSize(ceiledPoints(model_.sliderFullWidth() + 2 * kOverhang),
                 ceiledPoints(std::max(model_.sliderHeight(), kKnob)));
    knob_ = new SliderKnobView(
        model_, [this](double xInKnob) { return knob_->x() + xInKnob - barLeft(); }, this);
    setFocusPolicy(Qt::StrongFocus);
    // The model has a single onChange slot, so this replaces any earlier listener; a model can
    // keep just one view up to date. It runs for knob moves between steps too, not just for new
    // values.
    model_.onChange = [this] {
        placeKnob();
        update();
        controlValueChanged(*this);
    };
    themeConnection_ = theme_.observe([this] { update(); });
    // No change has been reported yet, so the first placement is made by hand. It reads height()
    // and knob_, so it must follow the size and the knob's creation.
    placeKnob();
    setFocusRingShape(
        *this,
        [this] {
            // The ring surrounds the knob, not the whole widget. The geometry is read on demand,
            // and placeKnob() reports each move.
            return FocusRingShape{QRectF(knob_->geometry()), kKnob / 2};
        },
        &theme_);
    ControlDescription description;
    description.role = QAccessible::Slider;
    // A slider without a name of its own takes that of its parent, so naming the surrounding row
    // is enough.
    description.name = [this] {
        if (!accessibleName().isEmpty() || !parentWidget()) return accessibleName();
        return parentWidget()->accessibleName();
    };
    description.value = [this] { return QString::number(model_.value()); };
    description.range = [this] {
        return std::optional(
            AccessibleRange{model_.value(), model_.minValue(), model_.topValue(), SliderTrackModel::kStep});
    };
    // Goes through moveTo(), so a value set by assistive tools is stepped, limited and sent just
    // like one set by a key.
    description.setValue = [this](double value) { model_.moveTo(value); };
    describeControl(*this, std::move(description));
}

// A model passed in may outlive this view, so the callback that captures the view is taken out.
SliderTrackView::~SliderTrackView() { model_.onChange = nullptr; }

// The bar is centred within the full width: for a full width of 200 and a bar of 180 it starts 10
// after the overhang.
double SliderTrackView::barLeft() const {
    return kOverhang + (model_.sliderFullWidth() - model_.sliderWidth()) / 2;
}

void SliderTrackView::placeKnob() {
    const double centre = barLeft() + model_.knobCentre();
    // Widget positions are whole pixels, so the knob is rounded to the nearest one; the model
    // keeps the exact place.
    knob_->setGeometry(static_cast<int>(std::lround(centre - kKnob / 2)),
                       static_cast<int>(std::lround((height() - kKnob) / 2)), ceiledPoints(kKnob),
                       ceiledPoints(kKnob));
    knob_->update();
    focusRingShapeChanged(*this);
}

void SliderTrackView::keyPressEvent(QKeyEvent* event) {
    const auto key = sliderKeyOf(*event);
    if (!key) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The result is ignored on purpose of the event: it stays accepted even at the end of the
    // scale, so the key does not go on to a parent that might scroll.
    model_.keyPressed(*key);
}

// A press on the bar beside the knob: the knob goes there and the drag goes on from it.
void SliderTrackView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Starts the drag, as the model treats the first call as the press. The value changes at once,
    // without waiting for a move.
    model_.dragChanged(event->position().x() - barLeft());
}

void SliderTrackView::mouseMoveEvent(QMouseEvent* event) {
    // Both checks are needed: the model knows whether a drag began, and the event tells whether
    // the button is still held.
    if (model_.isPressed() && (event->buttons() & Qt::LeftButton)) {
        model_.dragChanged(event->position().x() - barLeft());
    }
}

void SliderTrackView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && model_.isPressed()) {
        model_.dragEnded();
    }
}

void SliderTrackView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double top = (height() - SliderTrackModel::kThickness) / 2;
    const QRectF bar(barLeft(), top, model_.sliderWidth(), SliderTrackModel::kThickness);
    painter.fillPath(roundedRectPath(bar, 2),
                     toQColor(theme_.themedColor(ColorAsset::sliderBarBackgroundColor)));
    // Uses the same clamped centre as placeKnob(), so the fill ends beneath the middle of the
    // knob.
    const double stretch = model_.knobCentre();
    if (stretch > 0) {
        const QRectF filled(bar.left(), top, stretch, SliderTrackModel::kThickness);
        // The corner radius may not exceed half the width of a short fill: a stretch of 1 gets 0.5
        // instead of 2.
        const QPainterPath path = roundedRectPath(filled, std::min(2.0, stretch / 2));
        if (isEnabled()) {
            // The gradient spans the filled part, not the whole bar, so its end colour is found at
            // the knob whatever the value.
            QLinearGradient gradient(filled.topLeft(), filled.topRight());
            gradient.setColorAt(0, toQColor(kStretchStart));
            gradient.setColorAt(1, toQColor(kStretchEnd));
            painter.fillPath(path, gradient);
        } else {
            painter.fillPath(path, toQColor(kStretchDisabled));
        }
    }
}

// The knob knows just its own coordinates; toBar_ is how it learns where on the bar the pointer
// is.
SliderKnobView::SliderKnobView(SliderTrackModel& model, std::function<double(double)> toBar, QWidget* parent)
    : QWidget(parent), model_(model), toBar_(std::move(toBar)) {
    setAttribute(Qt::WA_Hover, true);
}

void SliderKnobView::setHovered(bool hovered) {
    if (hovered_ != hovered) {
        hovered_ = hovered;
        update();
    }
}

void SliderKnobView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kKnob / 2, kKnob / 2);
    // The pressed check keeps the halo while dragging, even when the pointer has left the knob.
    if (hovered_ || model_.isPressed()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(kKnobLight.withOpacity(0.2)));
        painter.drawEllipse(centre, kKnob / 2, kKnob / 2);
        // The ring of width 2 lies on the disc's outline, so half of it falls outside and is lost.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(toQColor(kKnobRing), 1.0));
        painter.drawEllipse(centre, kKnob / 2 - 0.5, kKnob / 2 - 0.5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(isEnabled() ? kKnobLight : kKnobDisabled));
    // The core is 16 wide in either state; hovering adds the halo behind it and does not change
    // its size.
    painter.drawEllipse(centre, 8, 8);
}

void SliderKnobView::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void SliderKnobView::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void SliderKnobView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The offset of the press within the knob is not kept: pressing 3 right of the centre
        // moves the centre 3 to the right.
        model_.dragChanged(toBar_(event->position().x()));
    }
}

// Qt sends moves to the widget that took the press while the button is held, so the drag goes on
// when the pointer leaves the knob.
void SliderKnobView::mouseMoveEvent(QMouseEvent* event) {
    if (model_.isPressed() && (event->buttons() & Qt::LeftButton)) {
        model_.dragChanged(toBar_(event->position().x()));
    }
}

void SliderKnobView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && model_.isPressed()) {
        model_.dragEnded();
    }
}

}  // namespace lumora::sdk
