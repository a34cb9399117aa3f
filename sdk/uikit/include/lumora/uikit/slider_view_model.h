#pragma once

#include "lumora/uikit/slider_track_model.h"

namespace lumora::sdk {

// The slider row's behaviour: the track at its fixed size between two arrows that nudge the value by
// one. An arrow step is sent to the monitor as a drag would send it. Main thread only.
class SliderViewModel {
public:
    static constexpr double kArrowSize = 36;
    static constexpr double kTrackWidth = 576;
    static constexpr double kTrackPadding = 36;
    static constexpr double kRowWidth = 720;
    static constexpr double kRowHeight = 36;

    SliderViewModel(double minValue, Binding<double> maxValue, bool hasMax, Binding<double> value,
                    Binding<double> lastValue, VcpFunc vcpFunc, MonitorHandle deviceHandle);

    // One down while the value is above minValue; one up while it is below maxValue (never to the
    // maxValue + 1 that only a drag reaches). The value before the step goes to lastValue.
    void stepLeft();
    void stepRight();

    SliderTrackModel& track() { return track_; }
    const SliderTrackModel& track() const { return track_; }

private:
    void step(double delta);

    double minValue_;
    Binding<double> maxValue_;
    Binding<double> value_;
    Binding<double> lastValue_;
    SliderTrackModel track_;
};

}  // namespace lumora::sdk
