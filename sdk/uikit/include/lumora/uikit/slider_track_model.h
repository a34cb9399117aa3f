#pragma once

#include <cstdint>
#include <functional>

#include "lumora/contract/lumora_device.h"
#include "lumora/contract/observable.h"
#include "lumora/uikit/binding.h"

namespace lumora::sdk {

// The keys of a focused slider: one step either way, a page (a tenth of the scale) either way, and
// either end.
enum class SliderKey { stepDown, stepUp, pageDown, pageUp, home, end };

// Sends one value to a monitor, in the shape of a VCPAPI set method; the result is a success flag.
using VcpFunc = std::function<bool(const MonitorHandle& hMonitor, std::uint32_t dwNewValue)>;

// The slider track's behaviour apart from drawing: where the knob stands, what a drag of the knob
// writes, and which values it sends to the monitor. Positions are in points from the bar's leading
// edge. Main thread only; a blocking VcpFunc holds up the drag until it returns.
class SliderTrackModel {
public:
    static constexpr double kThickness = 4;
    static constexpr double kKnobDiameter = 34;
    static constexpr double kStep = 1;

    // `deviceHandle` null: the slider edits the value and never sends.
    SliderTrackModel(Binding<double> sliderValue, Binding<double> lastSliderValue, double minValue,
                     Binding<double> maxValue, bool hasMax, double sliderWidth, double sliderHeight,
                     double sliderFullWidth, VcpFunc vcpFunc, MonitorHandle deviceHandle);

    // The drag gesture of the knob; `x` is the pointer's distance from the bar's leading edge.
    void dragChanged(double x);
    void dragEnded();

    // Moves the knob to the bound value; called whenever the value changes (the track also observes
    // the binding). Sends nothing.
    void valueChanged();

    // Sends the value as it now reads, as a drag does (an arrow step uses it); nothing without a device.
    void sendCurrentValue();

    // A key moves the value as a drag of the knob to the new value's place and its release would: in
    // whole steps, from minValue up to topValue (where a drag to the bar's end goes), the value before
    // kept in lastSliderValue and the new one sent once. False when the value is already there.
    bool keyPressed(SliderKey key);
    // The same move to `value` (assistive technology sets a value so).
    bool moveTo(double value);
    // How far Page Up and Page Down move: a tenth of the scale, at least one step.
    double pageStep() const;

    // The top of the scale: one past maxValue with hasMax.
    double topValue() const;
    // Where a value lies on the bar. A scale of no width puts every value at the leading edge.
    double position(double value) const;

    // The bound value as it now reads.
    double value() const { return sliderValue_.get(); }
    double realSliderValue() const { return realSliderValue_; }
    // The knob's centre as drawn: the position kept on the bar, also for a value outside the scale.
    double knobCentre() const;
    bool isPressed() const { return isPressed_; }
    double lastChangeValue() const { return lastChangeValue_; }
    int sendCount() const { return sendCount_; }

    double minValue() const { return minValue_; }
    double sliderWidth() const { return sliderWidth_; }
    double sliderHeight() const { return sliderHeight_; }
    double sliderFullWidth() const { return sliderFullWidth_; }
    bool hasDevice() const { return deviceHandle_ != nullptr; }

    // Called after the knob moves or the pressed flag changes.
    std::function<void()> onChange;

private:
    // The stepped value under a position; a bar of no width gives minValue.
    double valueAt(double real) const;
    void setValue(double value);
    // Sends `value` kept within the scale; a value that is not a number, or that no unsigned 32-bit
    // value holds, is not sent.
    void send(double value);
    void changed() const;

    Binding<double> sliderValue_;
    Binding<double> lastSliderValue_;
    double minValue_;
    Binding<double> maxValue_;
    bool hasMax_;
    double sliderWidth_;
    double sliderHeight_;
    double sliderFullWidth_;
    VcpFunc vcpFunc_;
    MonitorHandle deviceHandle_;

    double realSliderValue_ = 0;
    bool isPressed_ = false;
    double lastChangeValue_ = 0;
    int sendCount_ = 0;
    Connection valueConnection_;
};

}  // namespace lumora::sdk
