/*
 * Draws and operates the slider rows: a row widget places title, track and value text, and the
 * track widget inside it turns mouse and keyboard input into calls on its slider model. The model
 * reads and writes the published setting through bindings, and the row observes that setting to
 * refresh the text, the visibility and the enabled state. A theme change repaints the track, and
 * the row replaces it only when the look calls for another kind of track. The track owns its
 * model, so anything that keeps a pointer to the model must not outlast the track.
 */
#include "pages/slider_views.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/slider_track_view.h"
#include "lumora/uikit/theme_environment.h"
#include "pages/custom_text.h"
#include "pages/preset_tile_look.h"

namespace lumora::presets {

namespace {

// The system colours the tracks name.
const sdk::Color kSystemGray = colorFromHexText("#8E8E93");
const sdk::Color kAccent = colorFromHexText("#007AFF");
const sdk::Color kSystemRed = colorFromHexText("#FF3B30");
const sdk::Color kSystemBlue = colorFromHexText("#007AFF");
const sdk::Color kStandardBlue = colorFromHexText("#006CE1");

// Gives the colours of the filled part from left to right: two for Velmor, three for Qor, and a
// single gray when disabled in those looks. The looks without a themed fill leave the switch and
// get one plain colour.
std::vector<sdk::Color> themedFill(PresetLook look, bool enabled) {
    switch (look) {
        case PresetLook::velmor:
            return enabled ? std::vector{colorFromHexText("#CFA065"), colorFromHexText("#DFB992")}
                           : std::vector{kSystemGray};
        case PresetLook::qor:
            return enabled ? std::vector{colorFromHexText("#991019"), colorFromHexText("#FF1929"),
                                         colorFromHexText("#F2F2F2")}
                           : std::vector{colorFromHexText("#4D4D4D")};
        case PresetLook::standard:
        case PresetLook::other:
            break;
    }
    return {enabled ? kAccent : kSystemGray};
}

QLinearGradient horizontal(const std::vector<sdk::Color>& colors, const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    // A single colour is set at both ends; the spacing below would divide by zero for it.
    if (colors.size() == 1) {
        gradient.setColorAt(0, sdk::toQColor(colors.front()));
        gradient.setColorAt(1, sdk::toQColor(colors.front()));
        return gradient;
    }
    // Stops are spread evenly: three colours land at 0, 0.5 and 1.
    for (std::size_t i = 0; i < colors.size(); ++i) {
        gradient.setColorAt(static_cast<double>(i) / static_cast<double>(colors.size() - 1),
                            sdk::toQColor(colors[i]));
    }
    return gradient;
}

void drawCircle(QPainter& painter, const QPointF& centre, double diameter, const QBrush& brush,
                const QPen& pen) {
    painter.setBrush(brush);
    painter.setPen(pen);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

// The upward pentagon of 12 x 18 whose tip sits at `tip`.
void drawPentagon(QPainter& painter, const QPointF& tip, bool enabled, bool pressed, bool hovered) {
    QPainterPath path(QPointF(0, 18));
    path.lineTo(0, 6);
    path.lineTo(6, 0);
    path.lineTo(12, 6);
    path.lineTo(12, 18);
    path.closeSubpath();
    // The path is built with its tip at (6, 0), so shifting it by tip.x - 6 puts the tip on the
    // given point and the body below it.
    path.translate(tip.x() - 6, tip.y());
    painter.fillPath(path, sdk::toQColor(colorFromHexText(enabled ? "#F2F2F2" : "#4D4D4D")));
    sdk::strokePath(painter, path, QPen(sdk::toQColor(colorFromHexText(enabled ? "#1A1A1A" : "#333333")), 1));
    // The coloured outline goes over the normal one, and red for a press wins over blue for
    // hovering.
    if (pressed || hovered) {
        sdk::strokePath(painter, path, QPen(sdk::toQColor(pressed ? kSystemRed : kSystemBlue), 1));
    }
}

}  // namespace

// The widget is wider than the bar by kOverhang on both sides and at least 42 high, so the largest
// knob frame fits its height even on a lower track. Mouse tracking is needed because the hover
// look must follow moves made with no button down.
SliderTrackWidget::SliderTrackWidget(sdk::ThemeEnvironment& theme, SliderTrackKind kind,
                                     std::unique_ptr<sdk::SliderTrackModel> model, sdk::Color knobColor,
                                     std::vector<sdk::Color> gradientColors, double frameHeight,
                                     QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      kind_(kind),
      model_(std::move(model)),
      knobColor_(knobColor),
      gradientColors_(std::move(gradientColors)) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    const double height = std::max(frameHeight, SliderRowGeometry::kMaxKnobFrame);
    setFixedSize(static_cast<int>(model_->sliderWidth() + 2 * kOverhang), static_cast<int>(height));
    // A model change can move the knob, so the repaint, the focus ring's shape and the described
    // value are brought up to date together.
    model_->onChange = [this] {
        update();
        sdk::focusRingShapeChanged(*this);
        sdk::controlValueChanged(*this);
    };
    themeConnection_ = theme_.observe([this] { update(); });
    sdk::setFocusRingShape(
        *this,
        [this] {
            return sdk::FocusRingShape{knobBox(), knobBox().width() / 2};
        },
        &theme_);
}

// The outline the focus ring follows. It hugs the knob as drawn and is tighter than the area
// onKnob() accepts: 22 instead of 42 for the double circle. The two must be changed separately.
QRectF SliderTrackWidget::knobBox() const {
    const QPointF c = knobCentre();
    switch (knob().shape) {
        case KnobShape::pentagon:
            return QRectF(c.x() - 6, c.y(), 12, 18);
        case KnobShape::doubleCircle:
            return QRectF(c.x() - 11, c.y() - 11, 22, 22);
        case KnobShape::circle:
        case KnobShape::none:
            break;
    }
    return QRectF(c.x() - 10, c.y() - 10, 20, 20);
}

// The body runs before the members are destroyed, so clearing the callback here keeps the model
// from calling into a widget that is already being torn down.
SliderTrackWidget::~SliderTrackWidget() { model_->onChange = nullptr; }

// Worked out from the current theme on each call, so painting and hit testing follow a theme
// change without stored geometry.
KnobGeometry SliderTrackWidget::knob() const {
    return knobGeometry(kind_, presetLookOf(theme_.currentTheme().key()));
}

// In widget coordinates: the model counts along the bar, and barLeft() adds the bar's offset. For
// the pentagon this point is the tip, not the middle.
QPointF SliderTrackWidget::knobCentre() const { return {barLeft() + model_->knobCentre(), height() / 2.0}; }

bool SliderTrackWidget::onKnob(const QPointF& point) const {
    const KnobGeometry g = knob();
    if (g.shape == KnobShape::none) {
        return false;
    }
    const QPointF c = knobCentre();
    if (g.shape == KnobShape::pentagon) {
        // The pentagon's own 12 x 18 rectangle, its tip on the bar's centre line.
        return QRectF(c.x() - 6, c.y(), 12, 18).contains(point);
    }
    // The round knobs accept the pointer in their whole square frame, which is larger than the
    // visible disc: 34 wide for the themed circle, 42 for the double circle.
    return QRectF(c.x() - g.halfWidth, c.y() - g.frame / 2, g.frame, g.frame).contains(point);
}

// The area reaches past both ends of the bar by the knob's half width, so a press beside a knob
// resting at an end still counts. Vertically it takes in half the knob's frame, or kThickness
// where that is larger.
bool SliderTrackWidget::onBar(const QPointF& point) const {
    const KnobGeometry g = knob();
    const double reach = std::max(g.halfWidth, kThickness);
    return point.x() >= barLeft() - reach && point.x() <= barLeft() + model_->sliderWidth() + reach &&
           std::abs(point.y() - height() / 2.0) <= std::max(g.frame / 2, kThickness);
}

void SliderTrackWidget::mousePressEvent(QMouseEvent* event) {
    // A press on the knob drags it; one on the bar beside it takes the knob there first, and drags on.
    if (!isEnabled() || event->button() != Qt::LeftButton ||
        (!onKnob(event->position()) && !onBar(event->position()))) {
        // An ignored press goes on to the parent widget, so clicks outside the knob and bar are
        // not swallowed.
        event->ignore();
        return;
    }
    dragging_ = true;
    // The drag reports positions along the bar from the first touch on.
    model_->dragChanged(event->position().x() - barLeft());
}

// During a drag each move goes to the model, wherever the pointer is, and the hover state is left
// alone. Otherwise a repaint is asked for only when the pointer enters or leaves the knob.
void SliderTrackWidget::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        model_->dragChanged(event->position().x() - barLeft());
        return;
    }
    const bool over = isEnabled() && onKnob(event->position());
    if (over != hovered_) {
        hovered_ = over;
        update();
    }
}

// Only the release of the left button ends a drag, and only one begun by mousePressEvent(), so
// dragEnded() is paired with an earlier dragChanged().
void SliderTrackWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        return;
    }
    dragging_ = false;
    model_->dragEnded();
}

void SliderTrackWidget::keyPressEvent(QKeyEvent* event) {
    const auto key = sdk::sliderKeyOf(*event);
    // Keys that are not slider keys, and slider keys pressed during a drag, take the default path,
    // so keyboard steps do not mix with the pointer's positions.
    if (!key || dragging_) {
        QWidget::keyPressEvent(event);
        return;
    }
    model_->keyPressed(*key);
}

// No move event arrives once the pointer is outside, so the hover look has to be dropped here.
void SliderTrackWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hovered_) {
        hovered_ = false;
        update();
    }
}

// Paints from back to front: the bar's background, the filled part, then the knob over both.
void SliderTrackWidget::paintEvent(QPaintEvent*) {
    const PresetLook look = presetLookOf(theme_.currentTheme().key());
    const bool enabled = isEnabled();
    const double width = model_->sliderWidth();
    const double midY = height() / 2.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF bar(barLeft(), midY - kThickness / 2, width, kThickness);
    const QPainterPath barPath = sdk::roundedRectPath(bar, 4);
    painter.fillPath(barPath, sdk::toQColor(theme_.themedColor(sdk::ColorAsset::sliderBarBackgroundColor)));
    // Clamped to the bar, so a value outside the range draws an empty or a full bar and nothing
    // beyond it.
    const QRectF filled(bar.left(), bar.top(), std::clamp(model_->realSliderValue(), 0.0, width), kThickness);
    std::vector<sdk::Color> fill;
    if (kind_ == SliderTrackKind::rgb) {
        // A disabled track of maximum 0 (a setting never read) keeps its gradient.
        const bool gray = !enabled && model_->topValue() != 0;
        fill = gray ? std::vector{kSystemGray} : gradientColors_;
    } else {
        fill = themedFill(look, enabled);
    }
    if (!fill.empty() && filled.width() > 0) {
        painter.save();
        painter.setClipPath(barPath);
        // The gradient spans the whole bar while only the filled part is painted, so a colour
        // keeps its place and more of the gradient shows as the value grows. The clip gives the
        // fill the bar's rounded ends.
        painter.fillRect(filled, horizontal(fill, bar));
        painter.restore();
    }

    const KnobGeometry g = knob();
    const QPointF c = knobCentre();
    const bool pressed = model_->isPressed();
    const bool lit = pressed || hovered_;
    switch (g.shape) {
        case KnobShape::circle: {
            // Pressed and hovered look the same here: a faint disc of the full frame, 34, with a
            // ring 2 wide inside its edge. The solid disc of 16 is drawn last, on top.
            if (lit) {
                drawCircle(painter, c, g.frame, sdk::toQColor(colorFromHexText("#F8E8D3").withOpacity(0.2)),
                           Qt::NoPen);
                drawCircle(painter, c, g.frame - 2, Qt::NoBrush,
                           QPen(sdk::toQColor(colorFromHexText("#FADEBD")), 2));
            }
            drawCircle(painter, c, 16, sdk::toQColor(colorFromHexText(enabled ? "#F8E8D3" : "#656B7A")),
                       Qt::NoPen);
            break;
        }
        case KnobShape::doubleCircle: {
            drawCircle(painter, c, 20, Qt::white, Qt::NoPen);
            // The inner disc grows from 10 to 12 when lit, but only on an enabled track; a
            // disabled one keeps the small gray disc.
            drawCircle(painter, c, enabled && lit ? 12 : 10,
                       sdk::toQColor(enabled ? knobColor_ : kSystemGray), Qt::NoPen);
            drawCircle(painter, c, 22, Qt::NoBrush, QPen(sdk::toQColor(colorFromHexText("#818181")), 1));
            break;
        }
        case KnobShape::pentagon:
            drawPentagon(painter, c, enabled, pressed, hovered_ && !pressed);
            break;
        case KnobShape::none:
            break;
    }
}

// The row has a fixed size, at least 42 high to hold the largest knob. The setting and theme are
// kept by reference and must outlive the row. The setting's current value, last value and maximum
// are read live, while the minimum and the multiplier stay as given here.
CardSliderItemView::CardSliderItemView(sdk::ThemeEnvironment& theme, sdk::Published<SettingValue>& setting,
                                       double height, std::string column1Text, double minValue,
                                       double multiplier, bool isRGBslider, sdk::Color knobColor,
                                       std::vector<sdk::Color> gradientColors, sdk::VcpFunc vcpFunc,
                                       sdk::LumoraDevicePtr device, QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      setting_(setting),
      height_(height),
      minValue_(minValue),
      multiplier_(multiplier),
      isRGBslider_(isRGBslider),
      knobColor_(knobColor),
      gradientColors_(std::move(gradientColors)),
      vcpFunc_(std::move(vcpFunc)),
      device_(std::move(device)) {
    const double rowHeight = std::max(height_, SliderRowGeometry::kMaxKnobFrame);
    setFixedSize(static_cast<int>(SliderRowGeometry::kRowWidth), static_cast<int>(rowHeight));
    // Centres the text in a row made higher for the knob: with a height of 30 the row is 42 and
    // the text starts at 6.
    const int textTop = static_cast<int>((rowHeight - height_) / 2);
    title_ = new CustomText(theme_, QString::fromStdString(column1Text), Qt::AlignLeft, this);
    title_->setElided(true);
    title_->move(0, textTop);
    value_ = new CustomText(theme_, QString(), Qt::AlignRight, this);
    value_->setGeometry(static_cast<int>(SliderRowGeometry::kTitleWidth + SliderRowGeometry::kTrackWidth),
                        textTop, static_cast<int>(SliderRowGeometry::kValueWidth), static_cast<int>(height_));
    // Both texts must exist by now: buildTrack() sizes the title, and its closing refresh() writes
    // the value. It also needs the row's fixed size to centre the track.
    buildTrack();
    settingConnection_ = setting_.observe([this](const SettingValue&) { refresh(); });
    themeConnection_ = theme_.observe([this] { buildTrack(); });
    // Needed even after buildTrack(), which returns before its own refresh when the look has no
    // track; the value text and the visibility would otherwise stay unset.
    refresh();
}

CardSliderItemView::~CardSliderItemView() = default;

QString CardSliderItemView::valueText() const { return value_->text(); }

// Runs at construction and on each theme change. The title is resized first, before the early
// returns, because its width depends on the look even when the track stays.
void CardSliderItemView::buildTrack() {
    const PresetLook look = presetLookOf(theme_.currentTheme().key());
    const SliderTrackKind kind = sliderTrackKind(isRGBslider_, look);
    // The title keeps clear of the knob at the minimum: a longer one elides instead of running into it.
    title_->setFixedSize(static_cast<int>(sliderTitleWidth(kind, look)), static_cast<int>(height_));
    // The same kind of track is kept, along with its model and any drag under way; the widget
    // repaints itself for the new theme. Going between Velmor and Qor takes this path for a themed
    // row.
    if (track_ && kind == trackKind_) {
        return;
    }
    // The old track goes at once rather than later, and the pointer is cleared because a look
    // without a track returns just below and refresh() tests it.
    delete track_;
    track_ = nullptr;
    trackKind_ = kind;
    if (kind == SliderTrackKind::none) {
        return;
    }
    const bool themed = kind == SliderTrackKind::themed;
    const double frameHeight = themed ? height_ : SliderRowGeometry::kRGBTrackHeight;
    // A row that is not a colour channel gets the RGB track only through the Standard look; it is
    // then drawn in plain blue instead of the colours passed in.
    const bool standardBlue = !isRGBslider_ && !themed;
    // The model works on the published setting itself, so a drag shows up in the row's text
    // through the setting's observer. A row without a device passes a null handle.
    auto model = std::make_unique<sdk::SliderTrackModel>(
        settingField(setting_, &SettingValue::curValue), settingField(setting_, &SettingValue::lastValue),
        minValue_, settingField(setting_, &SettingValue::maxValue), false, SliderRowGeometry::kTrackWidth,
        frameHeight, SliderRowGeometry::kTrackWidth, vcpFunc_, device_ ? device_->handle() : nullptr);
    track_ = new SliderTrackWidget(theme_, kind, std::move(model), standardBlue ? kStandardBlue : knobColor_,
                                   standardBlue ? std::vector{kStandardBlue, kStandardBlue} : gradientColors_,
                                   frameHeight, this);
    // The widget starts kOverhang before the track column, making up for its extra width on that
    // side, and is centred in the row's height.
    track_->move(static_cast<int>(SliderRowGeometry::kTitleWidth - SliderTrackWidget::kOverhang),
                 (height() - track_->height()) / 2);
    // The overhang lies over the neighbouring columns, so the track is put beneath the title and
    // value texts.
    track_->lower();
    track_->show();
    sdk::ControlDescription description;
    description.role = QAccessible::Slider;
    // Evaluated when asked for, so a heading set or changed later is included without describing
    // the track again.
    description.name = [this] {
        return heading_.isEmpty() ? title_->text() : heading_ + " " + title_->text();
    };
    description.value = [this] { return valueText(); };
    // In the units the row shows (the value times its multiplier), as its value text reads.
    const double scale = multiplier_ > 0 ? multiplier_ : 1;
    // The captured model belongs to the track being described, so a replaced track needs a
    // description of its own, as it gets here.
    description.range = [model = &track_->model(), scale] {
        return std::optional(sdk::AccessibleRange{model->value() * scale, model->minValue() * scale,
                                                  model->topValue() * scale,
                                                  sdk::SliderTrackModel::kStep * scale});
    };
    description.setValue = [model = &track_->model(), scale](double value) { model->moveTo(value / scale); };
    sdk::describeControl(*track_, std::move(description));
    // A new track starts out enabled, so the setting's state is applied to it straight away.
    refresh();
}

// Brings the row in line with one copy of the setting, so visibility, enabled state and text agree
// with each other. The track may be absent; the text is still updated then.
void CardSliderItemView::refresh() {
    const SettingValue s = setting_.get();
    setVisible(s.isVisible);
    if (track_) {
        track_->setEnabled(!sliderTrackDisabled(s.isEnable, minValue_, s.maxValue));
        track_->model().valueChanged();
    }
    value_->setText(QString::fromStdString(sliderValueText(s.curValue, multiplier_)));
}

}  // namespace lumora::presets
