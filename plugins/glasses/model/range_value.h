#pragma once

#include <string>
#include <vector>

namespace lumora::veyra {

// The range and step grid of one of the plug-in's sliders and of the arrows beside it.
struct SliderRange {
    double minValue = 0;
    double maxValue = 1;
    double step = 0.1;
};

// The value a click or drag at `x` (points from the track's leading edge, `width` long) sets: the
// raw position rounded half away from zero to the step grid, then kept in the range. A zero width
// or range gives the lower end.
double sliderValueAt(double x, double width, const SliderRange& range);

// Points from the track's leading edge to `value`; not clamped, so a value outside the range lies
// beyond an end. Zero when the range is empty.
double sliderPosition(double value, double width, const SliderRange& range);

// The centres of the step marks: (max - min) / step marks (truncated) plus one, `width` apart in
// total. None when the range or the step gives no mark.
std::vector<double> stepMarkPositions(double width, const SliderRange& range);

// `value` on the step grid and inside the range; what the arrows and replies store, so that ten
// steps down from 2.5 end at 1.5 exactly.
double snapToRange(double value, const SliderRange& range);

// One arrow press: one step up (direction > 0) or down from `value`, snapped and kept in range.
double stepFrom(double value, int direction, const SliderRange& range);

// The image-mode sliders' value text: the value rounded to a whole number, Western digits under any
// locale (5 -> "5").
std::string wholeValueText(double value);

// The compact slider's value text: one fraction digit and "M", a point under any locale ("2.5M").
std::string distanceValueText(double value);

}  // namespace lumora::veyra
