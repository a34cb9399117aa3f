#include "model/range_value.h"

#include <charconv>
#include <cmath>

#include "model/wire_format.h"

namespace lumora::veyra {
namespace {

bool usableStep(const SliderRange& range) { return std::isfinite(range.step) && range.step > 0; }

// A whole number of steps as a value. With a step that is the inverse of a whole number (0.1) the
// division gives the nearest double to the decimal (58 / 10 is 5.8, where 58 * 0.1 is not).
double stepsToValue(double steps, double step) {
    const double inverse = 1.0 / step;
    const double whole = std::round(inverse);
    if (whole >= 1 && std::abs(inverse - whole) < 1e-9 * whole) {
        return steps / whole;
    }
    return steps * step;
}

// Rounds half away from zero to the grid. The quotient of two decimals is rarely exact (5.75 / 0.1 is
// 57.49999...), so halves are recognised within a small tolerance.
double roundToStep(double value, double step) {
    const double quotient = value / step;
    const double nudged = quotient + std::copysign(1e-9 * std::max(1.0, std::abs(quotient)), quotient);
    return stepsToValue(std::round(nudged), step);
}

double keepInRange(double value, const SliderRange& range) {
    if (value <= range.minValue) {
        value = range.minValue;
    }
    if (value > range.maxValue) {
        value = range.maxValue;
    }
    return value;
}

}  // namespace

double sliderValueAt(double x, double width, const SliderRange& range) {
    const double span = range.maxValue - range.minValue;
    if (!(width > 0) || !std::isfinite(x) || !(span > 0)) {
        return range.minValue;
    }
    const double raw = range.minValue + (x / width) * span;
    return keepInRange(usableStep(range) ? roundToStep(raw, range.step) : raw, range);
}

double sliderPosition(double value, double width, const SliderRange& range) {
    const double span = range.maxValue - range.minValue;
    if (span == 0 || !std::isfinite(span)) {
        return 0;
    }
    return width * (value - range.minValue) / span;
}

std::vector<double> stepMarkPositions(double width, const SliderRange& range) {
    const double span = range.maxValue - range.minValue;
    if (!usableStep(range) || !(span > 0)) {
        return {};
    }
    const double quotient = std::trunc(span / range.step);
    // A bound on the marks a track can show; beyond it they would merge into a line anyway.
    if (!(quotient >= 1) || quotient > 100000) {
        return {};
    }
    const int count = static_cast<int>(quotient);
    std::vector<double> marks;
    marks.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= count; ++i) {
        marks.push_back(i * width / count);
    }
    return marks;
}

double snapToRange(double value, const SliderRange& range) {
    const double kept = keepInRange(value, range);
    return usableStep(range) ? keepInRange(roundToStep(kept, range.step), range) : kept;
}

double stepFrom(double value, int direction, const SliderRange& range) {
    const double step = usableStep(range) ? range.step : 0;
    return snapToRange(direction > 0 ? value + step : value - step, range);
}

std::string wholeValueText(double value) {
    char buffer[400];  // the longest finite double written in full
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

std::string distanceValueText(double value) { return wireDecimal(value) + "M"; }

}  // namespace lumora::veyra
