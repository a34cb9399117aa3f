/*
 * Holds the state of a slider and turns pointer positions and keys into stepped values, which are
 * written to a binding and sent to a monitor through vcpFunc_. realSliderValue_ is the knob's
 * place in bar coordinates, while sliderValue_ is the value itself; position() and valueAt()
 * convert between the two. A drag is a run of dragChanged() calls closed by dragEnded(), and keys
 * go through moveTo(). Each path ends in changed(), which tells the view to redraw.
 */
#include "lumora/uikit/slider_track_model.h"

#include <algorithm>
#include <cmath>

namespace lumora::sdk {

SliderTrackModel::SliderTrackModel(Binding<double> sliderValue, Binding<double> lastSliderValue,
                                   double minValue, Binding<double> maxValue, bool hasMax, double sliderWidth,
                                   double sliderHeight, double sliderFullWidth, VcpFunc vcpFunc,
                                   MonitorHandle deviceHandle)
    : sliderValue_(std::move(sliderValue)),
      lastSliderValue_(std::move(lastSliderValue)),
      minValue_(minValue),
      maxValue_(std::move(maxValue)),
      hasMax_(hasMax),
      sliderWidth_(sliderWidth),
      sliderHeight_(sliderHeight),
      sliderFullWidth_(sliderFullWidth),
      vcpFunc_(std::move(vcpFunc)),
      deviceHandle_(std::move(deviceHandle)) {
    // Needs the range and width members, so it has to follow the initialiser list. The observer
    // below holds this, so the model must stay at its address while the connection lasts.
    realSliderValue_ = position(sliderValue_.get());
    valueConnection_ = sliderValue_.observe([this] { valueChanged(); });
}

// With hasMax_ the scale has one extra place past the maximum: a maximum of 100 gives a top of
// 101.
double SliderTrackModel::topValue() const { return hasMax_ ? maxValue_.get() + 1 : maxValue_.get(); }

// Maps a value linearly onto the bar: on a width of 200 with a range of 0 to 100, the value 25
// lies at 50. The result is not limited, so a value outside the range lies outside the bar until
// knobCentre() clamps it.
double SliderTrackModel::position(double value) const {
    const double range = topValue() - minValue_;
    // A scale of no width (or not a number) has no position for any value.
    if (!(range > 0) || !std::isfinite(range) || !std::isfinite(value)) {
        return 0;
    }
    return sliderWidth_ * (value - minValue_) / range;
}

double SliderTrackModel::knobCentre() const {
    // The inner max keeps the upper bound from falling below 0, since std::clamp requires low <=
    // high.
    return std::clamp(realSliderValue_, 0.0, std::max(0.0, sliderWidth_));
}

// The inverse of position(), rounded to a multiple of kStep counted from zero, not from minValue_.
// A bar without width or a range that is not finite yields the rounded minimum. The rounding can
// pass an end that is no multiple of the step, which is why dragEnded() and send() clamp again.
double SliderTrackModel::valueAt(double real) const {
    const double fraction = sliderWidth_ > 0 ? real / sliderWidth_ : 0;
    const double range = topValue() - minValue_;
    const double raw = minValue_ + fraction * (std::isfinite(range) ? range : 0);
    return kStep * std::round(raw / kStep);
}

void SliderTrackModel::setValue(double value) {
    const double old = sliderValue_.get();
    sliderValue_.set(value);
    // A binding without an observer does not report the write; follow it here as well.
    if (old != value) {
        valueChanged();
    }
}

// Puts the knob exactly on the stored value, dropping any place between steps. With an observing
// binding this can run twice for one write and gives the same position both times.
void SliderTrackModel::valueChanged() {
    realSliderValue_ = position(sliderValue_.get());
    changed();
}

void SliderTrackModel::dragChanged(double x) {
    if (!isPressed_) {
        // Done on the first call of a drag alone, before the value is touched, so lastSliderValue_
        // keeps the value from before the whole drag.
        lastSliderValue_.set(sliderValue_.get());
        isPressed_ = true;
    }
    // The knob follows the pointer between steps and snaps to the step when the value changes.
    realSliderValue_ = std::clamp(x, 0.0, std::max(0.0, sliderWidth_));
    // Taken before setValue(), which may move realSliderValue_. With a step of 1, a width of 200
    // and a range of 0 to 100, x = 51 means 25.5, which rounds to 26 and snaps the knob to 52.
    const double v = valueAt(realSliderValue_);
    setValue(v);
    // Pointer moves within one step give the same v, so the monitor is not sent the same value
    // over and over.
    if (v != lastChangeValue_ && deviceHandle_) {
        send(sliderValue_.get());
        lastChangeValue_ = v;
    }
    changed();
}

// Ends a drag by settling the value within the range and sending it once more, whether or not the
// drag already sent it. The pressed flag is cleared first, so listeners called from setValue()
// already see the drag as over.
void SliderTrackModel::dragEnded() {
    isPressed_ = false;
    // At the right end the extra place is written directly, so rounding to a step cannot miss it.
    if (hasMax_ && realSliderValue_ >= sliderWidth_) {
        setValue(maxValue_.get() + 1);
    } else {
        // A min and max pair instead of std::clamp, because this also has a defined result when
        // the top lies below the minimum; the top then wins.
        const double v = std::min(std::max(valueAt(realSliderValue_), minValue_), topValue());
        setValue(v);
    }
    // Needed when the value did not change: setValue() then need not move the knob, which would
    // stay between two steps.
    realSliderValue_ = position(sliderValue_.get());
    if (deviceHandle_) {
        send(sliderValue_.get());
    }
    changed();
}

void SliderTrackModel::sendCurrentValue() {
    if (deviceHandle_) {
        send(sliderValue_.get());
        // Remembered so that a following drag starting on this value does not send it again.
        lastChangeValue_ = sliderValue_.get();
    }
}

// A page is a tenth of the range, rounded to whole steps and never less than one. With a step of
// 1, a range of 101 gives 10, and a range of 3 rounds to 0 and is raised to 1.
double SliderTrackModel::pageStep() const {
    const double range = topValue() - minValue_;
    if (!std::isfinite(range) || range <= 0) {
        return kStep;
    }
    return std::max(kStep, kStep * std::round(range / 10 / kStep));
}

// Returns whether the value moved, so a key pressed at the end of the scale gives false. The end
// key goes to topValue(), which includes the extra place when hasMax_ is set.
bool SliderTrackModel::keyPressed(SliderKey key) {
    const double current = sliderValue_.get();
    switch (key) {
        case SliderKey::stepDown:
            return moveTo(current - kStep);
        case SliderKey::stepUp:
            return moveTo(current + kStep);
        case SliderKey::pageDown:
            return moveTo(current - pageStep());
        case SliderKey::pageUp:
            return moveTo(current + pageStep());
        case SliderKey::home:
            return moveTo(minValue_);
        case SliderKey::end:
            return moveTo(topValue());
    }
    return false;
}

// Rounds first and clamps after, so an end that is no multiple of the step can still be reached.
// With a step of 1 and a range of 0 to 101, a request for 130 gives 101. A value that is not a
// number, or a target equal to the current value, changes and sends nothing and returns false.
bool SliderTrackModel::moveTo(double value) {
    if (std::isnan(value)) {
        return false;
    }
    // Sorted because std::clamp requires low <= high, and the bound maximum may lie below
    // minValue_.
    const double low = std::min(minValue_, topValue());
    const double high = std::max(minValue_, topValue());
    const double target = std::clamp(kStep * std::round(value / kStep), low, high);
    const double current = sliderValue_.get();
    if (!std::isfinite(target) || target == current) {
        return false;
    }
    // Each move stores its own previous value, unlike a drag, which stores one for the whole
    // gesture.
    lastSliderValue_.set(current);
    setValue(target);
    realSliderValue_ = position(target);
    if (deviceHandle_) {
        send(target);
        lastChangeValue_ = target;
    }
    changed();
    return true;
}

// Passes a value on as an unsigned 32-bit number, with its fraction cut off: 41.7 goes out as 41.
// Without a function, or with a value that does not fit, nothing is called and sendCount_ stays as
// it is.
void SliderTrackModel::send(double value) {
    if (!vcpFunc_ || std::isnan(value)) {
        return;
    }
    const double low = std::min(minValue_, topValue());
    const double high = std::max(minValue_, topValue());
    if (std::isfinite(low) && std::isfinite(high)) {
        value = std::clamp(value, low, high);
    }
    // Converting a double outside the target's range to an integer is undefined in C++, so such
    // values stop here; 4294967296 is 2 to the power of 32. Values between -1 and 0 pass and are
    // raised to 0 below.
    if (!std::isfinite(value) || value <= -1 || value >= 4294967296.0) {
        return;
    }
    ++sendCount_;
    (void)vcpFunc_(deviceHandle_, static_cast<std::uint32_t>(std::max(0.0, value)));
}

void SliderTrackModel::changed() const {
    // onChange may be unset: a model can run without a view, and the view clears it when it is
    // destroyed.
    if (onChange) {
        onChange();
    }
}

}  // namespace lumora::sdk
