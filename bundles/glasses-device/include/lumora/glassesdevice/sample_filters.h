#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "lumora/glassesdevice/quaternion.h"

namespace lumora::glassesdevice {

// A three-axis sensor sample.
using Sample = std::vector<double>;

// Mean of the last filterSize samples. Each filter belongs to one thread.
class OldMeanFilter {
public:
    explicit OldMeanFilter(std::size_t size) : filterSize(size) {}
    bool isValid() const { return buffer.size() == filterSize; }
    void addSample(const Sample& sample);
    // The sum divided by the window length, also while the window is still filling.
    Sample getFilterData() const;

private:
    std::size_t filterSize;
    std::deque<Sample> buffer;
};

// The sample of median norm among the last filterSize samples.
class OldMedianFilter {
public:
    explicit OldMedianFilter(std::size_t size) : filterSize(size) {}
    bool isValid() const { return buffer.size() == filterSize; }
    void addSample(const Sample& sample);
    void reset();
    // The first sample whose norm is the (n-1)/2-th smallest; the zero vector for an empty window.
    Sample getFilteredData() const;

private:
    std::size_t filterSize;
    std::deque<Sample> buffer;
    std::deque<double> norms;
};

// First-order low-pass filter over time-stamped samples.
class OldLowPassFilter {
public:
    // The time constant is 1 / (2π·cutoffFreq).
    explicit OldLowPassFilter(double cutoffFreq);
    void Reset();
    void addSample(const Sample& sample, std::uint64_t timestamp_ns);
    void addWeightedSample(const Sample& sample, std::uint64_t timestamp_ns, double weight);

    const Sample& filterData() const { return filterData_; }
    std::uint64_t latestUpdateTimestamp() const { return latestUpdateTimestamp_; }
    double cutoffTime() const { return cutoffTime_; }

private:
    static constexpr double nanoSecToSec = 1e-9;
    static constexpr double minTimestampSec = 0.001;
    static constexpr double maxTimestampSec = 1.0;

    bool initialized = false;
    double cutoffTime_;
    Sample filterData_;
    std::uint64_t latestUpdateTimestamp_ = 0;
};

// Blend of the input with the previous input (not the previous output).
class IIRFilter {
public:
    explicit IIRFilter(double alphaValue = 0.9) : alpha(alphaValue) {}
    Sample filter(const Sample& input);

private:
    std::optional<Sample> lastInput;
    double alpha;
};

class StaticCounterHelper {
public:
    explicit StaticCounterHelper(int threshold) : minStaticFramesThreshold(threshold) {}
    void AppendFrame(bool isStatic) { consecutiveStaticFrames = isStatic ? consecutiveStaticFrames + 1 : 0; }
    bool IsRecentlyStatic() const { return consecutiveStaticFrames >= minStaticFramesThreshold; }
    void Reset() { consecutiveStaticFrames = 0; }

private:
    int minStaticFramesThreshold;
    int consecutiveStaticFrames = 0;
};

// Head-to-eye offset model; applying it changes nothing yet.
class NeckModel {
public:
    void ApplyNeckModel(const Quaternion& orientation, double factor) const;

    static constexpr double neckVerticalOffset = 0.075;
    static constexpr double neckHorizontalOffset = 0.17;
};

struct SensorData {
    std::uint64_t timestamp = 0;
    std::vector<double> rawData;
};

}  // namespace lumora::glassesdevice
