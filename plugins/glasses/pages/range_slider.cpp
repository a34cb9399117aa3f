/*
 * Draws a titled slider in three sizes and turns mouse, keyboard and accessibility input into
 * chosen values. Input does not move the thumb directly: it ends in onValueChosen, and setValue is
 * what changes the displayed value, so the owner has to call it for a choice to show. Geometry is
 * kept in points at scale 1; the size, hit tests and thumb box multiply by scale_, while painting
 * scales the painter. Press, move and release share press_, pressAt_ and dragging_, which decide
 * whether a gesture drags the thumb or sets the value on release.
 */
#include "pages/range_slider.h"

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

namespace lumora::veyra {

// Points at scale 1: rows from the top, the track area and the thumb.
struct SliderMetrics {
    double titleFont;
    double titleRow;
    double trackGap;  // title row to track area
    double trackArea;
    // Height of the strip, centred on the track line, in which a press off the thumb chooses a
    // value.
    double clickArea;
    double thumb;
    double dotStandard;
    double dotOther;
    double captionGap;
    double captionFont;
    double captionRow;
    const char* lower;  // none: no caption row
    const char* upper;
    double titlePadding = 0;  // below the title text, inside the title row
};

namespace {

constexpr SliderMetrics kCompact{16, 20, 12, 21, 23, 23, 14, 12, 12, 14, 18, "Close", "Distant"};
constexpr SliderMetrics kLarge{32, 40, 0, 21, 40, 40, 24, 24, 10, 28, 34, "Min", "Max"};
constexpr SliderMetrics kImageMode{14, 33, 0, 21, 23, 23, 12, 12, 0, 0, 0, nullptr, nullptr, 16};
constexpr double kTrackHeight = 4;
constexpr double kStepMarkRow = 4;
constexpr double kStepMarkGap = 12;
constexpr double kDragStart = 10;

// The image-mode slider in the standard and Velmor looks; in the Qor look it is drawn like the others.
SliderColors imageModeColors(SettingsLook look, bool hovering, bool enabled) {
    if (look == SettingsLook::standard) {
        const QColor blue(0, 108, 225);
        if (enabled) {
            return {Qt::black, Qt::black, greyColor(129), blue, Qt::white, greyColor(129), blue};
        }
        const QColor off = greyColor(179);
        return {off, off, greyColor(179, 0.5), off, Qt::white, off, off};
    }
    const QColor edge(64, 69, 82);
    const QColor faint = QColor::fromRgbF(1, 1, 1, 0.01);
    // Without the pointer over the track only the centre dot shows; the ring follows the pointer in
    // both states.
    const QColor ring = hovering ? QColor(250, 222, 189) : faint;
    if (enabled) {
        return {greyColor(235),
                greyColor(235),
                edge,
                QColor(205, 172, 131),
                hovering ? QColor::fromRgbF(248 / 255.0, 232 / 255.0, 211 / 255.0, 0.2) : faint,
                ring,
                QColor(250, 222, 189)};
    }
    const QColor off(101, 107, 122);
    return {edge, edge, edge, off, faint, ring, off};
}

}  // namespace

SliderColors sliderColors(SliderSize size, SettingsLook look, bool hovering, bool enabled) {
    // Only the image-mode colours depend on enabled; the palettes below stay the same when the
    // control is disabled.
    if (size == SliderSize::imageMode && look != SettingsLook::qor) {
        return imageModeColors(look, hovering, enabled);
    }
    const bool large = size == SliderSize::large;
    switch (look) {
        case SettingsLook::standard:
            return {large ? QColor(Qt::white) : QColor(Qt::black),
                    greyColor(69),
                    greyColor(129),
                    QColor(0, 108, 225),
                    Qt::white,
                    greyColor(129),
                    QColor(0, 108, 225)};
        case SettingsLook::velmor: {
            // Without the pointer only the centre dot shows.
            const QColor none = large ? QColor::fromRgbF(1, 1, 1, 0.01) : QColor(Qt::transparent);
            return {large ? greyColor(235) : QColor(Qt::white),
                    QColor(167, 168, 172),
                    greyColor(129),
                    QColor(205, 172, 131),
                    hovering ? QColor::fromRgbF(248 / 255.0, 232 / 255.0, 211 / 255.0, 0.2) : none,
                    hovering ? QColor(250, 222, 189) : none,
                    QColor(250, 222, 189)};
        }
        case SettingsLook::qor:
            break;
    }
    const QColor orange(255, 138, 0);
    return {Qt::white, Qt::white, greyColor(40), orange, orange, orange, orange};
}

// A track width that is negative or NaN becomes 0, step marks are dropped for the large size, and
// the value starts at the minimum until setValue is called.
RangeSlider::RangeSlider(sdk::ThemeEnvironment& theme, SliderSize size, QString title, SliderRange range,
                         double trackWidth, bool showStep, QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      size_(size),
      title_(std::move(title)),
      range_(range),
      trackWidth_(trackWidth > 0 ? trackWidth : 0),
      showStep_(showStep && size != SliderSize::large),
      value_(range.minValue) {
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    updateSize();
    themeConnection_ = theme_.observe([this] { update(); });
    sdk::setFocusRingShape(
        *this,
        [this] {
            return sdk::FocusRingShape{thumbBox(), thumbBox().width() / 2};
        },
        &theme_);
    sdk::ControlDescription description;
    description.role = QAccessible::Slider;
    description.name = [this] { return title_; };
    description.value = [this] {
        return QString::fromStdString(size_ == SliderSize::compact ? distanceValueText(value_)
                                                                   : wholeValueText(value_));
    };
    description.range = [this] {
        return std::optional(sdk::AccessibleRange{value_, range_.minValue, range_.maxValue, range_.step});
    };
    // Assistive tools go through chooseValue like the keys, so a value is snapped and reported to
    // the owner instead of being set here.
    description.setValue = [this](double value) { chooseValue(value); };
    sdk::describeControl(*this, std::move(description));
}

const SliderMetrics& RangeSlider::metrics() const {
    switch (size_) {
        case SliderSize::compact:
            return kCompact;
        case SliderSize::large:
            return kLarge;
        case SliderSize::imageMode:
            break;
    }
    return kImageMode;
}

// Half the thumb in widget pixels: the room left at both ends so that a thumb centred on an end of
// the track still fits. At scale 2 the compact thumb of 23 gives 23.
double RangeSlider::overhang() const { return metrics().thumb / 2 * scale_; }

void RangeSlider::updateSize() {
    const SliderMetrics& m = metrics();
    const double marks = showStep_ ? kStepMarkGap + kStepMarkRow : 0;
    // The thumb reaches beyond a track area lower than itself; without captions nothing else covers it.
    const double thumbBottom = m.titleRow + m.trackGap + (m.trackArea + m.thumb) / 2;
    // For image mode without step marks the rows add up to 33 + 21 = 54, but the thumb ends at 33
    // + (21 + 23) / 2 = 55, so 55 wins.
    const double height =
        std::max(m.titleRow + m.trackGap + m.trackArea + marks + m.captionGap + m.captionRow, thumbBottom);
    // Rounded up so that a fractional scale does not cut the last pixel: a compact track of 200 at
    // scale 0.75 needs 223 * 0.75 = 167.25, hence 168.
    setFixedSize(static_cast<int>(std::ceil((trackWidth_ + m.thumb) * scale_)),
                 static_cast<int>(std::ceil(height * scale_)));
}

// Neither clamps nor snaps, and does not call onValueChosen, so an owner can call it from that
// handler without a loop. An equal value does nothing, which spares repaints and notifications.
void RangeSlider::setValue(double value) {
    if (value != value_) {
        value_ = value;
        update();
        sdk::focusRingShapeChanged(*this);
        sdk::controlValueChanged(*this);
    }
}

QRectF RangeSlider::thumbBox() const {
    const double diameter = metrics().thumb * scale_;
    const QPointF centre = trackStart() + QPointF(sliderPosition(value_, trackWidth_, range_) * scale_, 0);
    return QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
}

// The path for keys and accessibility: the value is snapped first, and a request that lands on the
// value already shown is not reported.
void RangeSlider::chooseValue(double value) {
    const double chosen = snapToRange(value, range_);
    if (chosen != value_ && onValueChosen) {
        onValueChosen(chosen);
    }
}

void RangeSlider::keyPressEvent(QKeyEvent* event) {
    const auto key = sdk::sliderKeyOf(*event);
    // Keys are left alone while a mouse press is under way, so that the two inputs do not compete
    // for the value; the base class ignores the event, which lets the parent see it.
    if (!key || press_ != Press::none) {
        QWidget::keyPressEvent(event);
        return;
    }
    const double steps = range_.step > 0 ? (range_.maxValue - range_.minValue) / range_.step : 0;
    // A page is a tenth of the steps, at least one: from 50 to 75 by 0.5 there are 50 steps, so a
    // page is 5 * 0.5 = 2.5. A step of 0 skips the division above and gives a page of 0.
    const double page = std::max(1.0, std::round(steps / 10)) * range_.step;
    switch (*key) {
        case sdk::SliderKey::stepDown:
            chooseValue(stepFrom(value_, -1, range_));
            break;
        case sdk::SliderKey::stepUp:
            chooseValue(stepFrom(value_, 1, range_));
            break;
        case sdk::SliderKey::pageDown:
            chooseValue(value_ - page);
            break;
        case sdk::SliderKey::pageUp:
            chooseValue(value_ + page);
            break;
        case sdk::SliderKey::home:
            chooseValue(range_.minValue);
            break;
        case sdk::SliderKey::end:
            chooseValue(range_.maxValue);
            break;
    }
}

void RangeSlider::setScale(double scale) {
    // Zero, negative, NaN and infinite scales are ignored, because pointsAlongTrack divides by
    // scale_.
    if (scale > 0 && std::isfinite(scale) && scale != scale_) {
        scale_ = scale;
        updateSize();
        update();
    }
}

QPointF RangeSlider::trackStart() const {
    const SliderMetrics& m = metrics();
    return {overhang(), (m.titleRow + m.trackGap + m.trackArea / 2) * scale_};
}

// The inverse of the mapping in thumbBox, not clamped: in the compact size at scale 2, x = 223
// gives (223 - 23) / 2 = 100 points, and a position left of the track gives a negative number.
double RangeSlider::pointsAlongTrack(const QPointF& position) const {
    return (position.x() - overhang()) / scale_;
}

bool RangeSlider::onThumb(const QPointF& position) const {
    const QPointF centre = trackStart() + QPointF(sliderPosition(value_, trackWidth_, range_) * scale_, 0);
    const QPointF d = position - centre;
    const double radius = overhang();
    // Compares squared distances, so the hit area is the round thumb and not its bounding box.
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

bool RangeSlider::hovers(const QPointF& position) const {
    // The compact and large sizes react only over the thumb, image mode along the whole track
    // area.
    if (size_ != SliderSize::imageMode) {
        return onThumb(position);
    }
    const double x = position.x() - overhang();
    const double half = metrics().trackArea / 2 * scale_;
    return x >= 0 && x <= trackLength() && std::abs(position.y() - trackStart().y()) <= half;
}

bool RangeSlider::onClickArea(const QPointF& position) const {
    const double half = metrics().clickArea / 2 * scale_;
    const double x = position.x() - overhang();
    return x >= 0 && x <= trackLength() && std::abs(position.y() - trackStart().y()) <= half;
}

// Reports even an unchanged value, so a drag can repeat the same one; chooseValue is the path that
// filters.
void RangeSlider::choose(const QPointF& position) {
    const double chosen = sliderValueAt(pointsAlongTrack(position), trackWidth_, range_);
    if (onValueChosen) {
        onValueChosen(chosen);
    }
}

void RangeSlider::setHovering(bool hovering) {
    if (hovering != hovering_) {
        hovering_ = hovering;
        update();
    }
}

void RangeSlider::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    dragging_ = false;
    pressAt_ = at;
    // The thumb is tested first because it overlaps the strip; a press outside both is not
    // accepted and goes on to the parent.
    press_ = onThumb(at) ? Press::thumb : onClickArea(at) ? Press::track : Press::none;
    event->setAccepted(press_ != Press::none);
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (press_ == Press::thumb) {
        const QPointF d = at - pressAt_;
        // Measured from the press point and scaled: at scale 2 a move by (12, 16) is 20 pixels
        // long and starts the drag. Once started, it goes on until release even if the pointer
        // returns.
        if (!dragging_ && std::hypot(d.x(), d.y()) >= kDragStart * scale_) {
            dragging_ = true;
        }
        if (dragging_) {
            choose(at);
        }
        return;
    }
    if (press_ == Press::none) {
        setHovering(hovers(at));
    }
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    // A press on the strip sets the value once, where the button is released.
    if (press_ == Press::track) {
        choose(event->position());
    }
    press_ = Press::none;
    dragging_ = false;
    // Moves during a press leave the hover state alone, so it is brought up to date here.
    setHovering(hovers(event->position()));
}

void RangeSlider::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void RangeSlider::paintEvent(QPaintEvent*) {
    const SliderMetrics& m = metrics();
    const SettingsLook look = settingsLook(theme_);
    const SliderColors colors = sliderColors(size_, look, hovering_, isEnabled());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // overhang() is already scaled, so the translation must come before scale(); after it the
    // offset would be scaled twice.
    painter.translate(overhang(), 0);
    painter.scale(scale_, scale_);

    // Title row.
    painter.setFont(sdk::kitFont(m.titleFont));
    painter.setPen(colors.title);
    const QRectF titleRow(0, 0, trackWidth_, m.titleRow - m.titlePadding);
    painter.drawText(titleRow, Qt::AlignLeft | Qt::AlignVCenter, title_);
    if (size_ != SliderSize::large) {
        const std::string text =
            size_ == SliderSize::compact ? distanceValueText(value_) : wholeValueText(value_);
        painter.drawText(titleRow, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(text));
    }

    // Track, fill and thumb; neither the fill nor the thumb is clamped to the track.
    const double centreY = m.titleRow + m.trackGap + m.trackArea / 2;
    const double p = sliderPosition(value_, trackWidth_, range_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.track);
    painter.drawRoundedRect(QRectF(0, centreY - kTrackHeight / 2, trackWidth_, kTrackHeight), 2, 2);
    if (p > 0) {
        painter.setBrush(colors.fill);
        painter.drawRoundedRect(QRectF(0, centreY - kTrackHeight / 2, p, kTrackHeight), 2, 2);
    }
    const double r = m.thumb / 2;
    const QRectF thumb(p - r, centreY - r, m.thumb, m.thumb);
    painter.setBrush(colors.thumbFill);
    painter.drawEllipse(thumb);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.thumbRing, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // Inset by half the pen width so that the ring, 1 point wide, stays inside the thumb's circle.
    painter.drawEllipse(thumb.adjusted(0.5, 0.5, -0.5, -0.5));
    const double dot = look == SettingsLook::standard ? m.dotStandard : m.dotOther;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.centreDot);
    painter.drawEllipse(QRectF(p - dot / 2, centreY - dot / 2, dot, dot));

    double y = m.titleRow + m.trackGap + m.trackArea;
    if (showStep_) {
        // The same gaps and rows as in updateSize, and the two must agree: in the compact size the
        // dots are centred at 53 + 12 = 65, and the captions begin at 65 + 4 + 12 = 81 and end at
        // 99, the full height.
        y += kStepMarkGap;
        painter.setBrush(QColor(142, 142, 147));  // the system grey
        for (const double x : stepMarkPositions(trackWidth_, range_)) {
            painter.drawEllipse(QRectF(x - 2, y - 2, 4, 4));
        }
        y += kStepMarkRow;
    }

    // Image mode has null captions, and its height reserves no row for them.
    if (m.lower == nullptr) {
        return;
    }
    // Captions.
    y += m.captionGap;
    painter.setFont(sdk::kitFont(m.captionFont));
    painter.setPen(colors.caption);
    const QRectF captionRow(0, y, trackWidth_, m.captionRow);
    painter.drawText(captionRow, Qt::AlignLeft | Qt::AlignVCenter, pageText(m.lower));
    painter.drawText(captionRow, Qt::AlignRight | Qt::AlignVCenter, pageText(m.upper));
}

}  // namespace lumora::veyra
