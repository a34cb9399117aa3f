/*
 * Adds single steps for the arrow buttons to a SliderTrackModel. Both work on the same bindings,
 * so an arrow step and a drag change one value.
 */
#include "lumora/uikit/slider_view_model.h"

namespace lumora::sdk {

SliderViewModel::SliderViewModel(double minValue, Binding<double> maxValue, bool hasMax,
                                 Binding<double> value, Binding<double> lastValue, VcpFunc vcpFunc,
                                 MonitorHandle deviceHandle)
    : minValue_(minValue),
      maxValue_(maxValue),
      value_(value),
      lastValue_(lastValue),
      track_(value, lastValue, minValue, maxValue, hasMax, kTrackWidth, kRowHeight, kTrackWidth,
             std::move(vcpFunc), std::move(deviceHandle)) {}

void SliderViewModel::stepLeft() {
    if (minValue_ < value_.get()) {
        step(-1);
    }
}

void SliderViewModel::stepRight() {
    // The limit is the maximum itself, not the track's topValue(): with a maximum of 100 an arrow
    // stops at 100, while a drag with hasMax can reach 101.
    if (value_.get() < maxValue_.get()) {
        step(+1);
    }
}

// The order matters: the old value is saved before the write, and the track catches up before it
// sends what the binding now holds.
void SliderViewModel::step(double delta) {
    const double before = value_.get();
    lastValue_.set(before);
    value_.set(before + delta);
    // The track follows a value it observes; a binding that reports no change is followed here.
    track_.valueChanged();
    track_.sendCurrentValue();
}

}  // namespace lumora::sdk
