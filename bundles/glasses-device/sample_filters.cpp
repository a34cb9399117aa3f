/*
 * Smooths three-axis sensor samples in several independent ways: a windowed mean, a median chosen
 * by vector length, a time-based low pass and a blend of neighbouring inputs. The two windowed
 * filters keep up to filterSize samples and compute on request, while the low pass updates its
 * stored value as samples arrive. The blend returns its result directly from filter().
 */
#include "lumora/glassesdevice/sample_filters.h"

#include <algorithm>
#include <numbers>

namespace lumora::glassesdevice {

void OldMeanFilter::addSample(const Sample& sample) {
    buffer.push_back(sample);
    if (buffer.size() > filterSize) buffer.pop_front();
}

Sample OldMeanFilter::getFilterData() const {
    Sample sum(3, 0.0);
    if (filterSize == 0) return sum;
    for (const Sample& sample : buffer) {
        for (std::size_t i = 0; i < sum.size() && i < sample.size(); ++i) sum[i] += sample[i];
    }
    // The divisor is the window size even while the window is filling: with filterSize 4, a single
    // sample of 8 gives 2.
    for (double& value : sum) value *= 1.0 / static_cast<double>(filterSize);
    return sum;
}

void OldMedianFilter::addSample(const Sample& sample) {
    buffer.push_back(sample);
    // norms runs parallel to buffer, so both must be pushed, popped and cleared together;
    // getFilteredData() uses an index from one in the other.
    norms.push_back(getVectorNorm(sample));
    if (buffer.size() > filterSize) {
        buffer.pop_front();
        norms.pop_front();
    }
}

void OldMedianFilter::reset() {
    buffer.clear();
    norms.clear();
}

Sample OldMedianFilter::getFilteredData() const {
    if (buffer.empty()) return Sample(3, 0.0);
    // nth_element reorders its input, so it works on a copy and norms keeps its arrival order.
    std::vector<double> working(norms.begin(), norms.end());
    // Picks the lower middle for an even count. Norms 5, 1, 3, 9 give k = 1 and the value 3, so
    // the third sample is returned whole. Among equal norms the oldest sample wins.
    const std::size_t k = (working.size() - 1) / 2;
    std::nth_element(working.begin(), working.begin() + static_cast<std::ptrdiff_t>(k), working.end());
    const auto found = std::find(norms.begin(), norms.end(), working[k]);
    return buffer[static_cast<std::size_t>(found - norms.begin())];
}

OldLowPassFilter::OldLowPassFilter(double cutoffFreq)
    : cutoffTime_(1.0 / (2.0 * std::numbers::pi * cutoffFreq)) {}

void OldLowPassFilter::Reset() {
    // The old timestamp may stay, because the next sample overwrites it before it is read.
    initialized = false;
    filterData_.assign(3, 0.0);
}

void OldLowPassFilter::addSample(const Sample& sample, std::uint64_t timestamp_ns) {
    addWeightedSample(sample, timestamp_ns, 1.0);
}

void OldLowPassFilter::addWeightedSample(const Sample& sample, std::uint64_t timestamp_ns, double weight) {
    // The first sample becomes the output as it is, so the filter does not have to climb from
    // zero.
    if (!initialized) {
        filterData_ = sample;
        initialized = true;
        latestUpdateTimestamp_ = timestamp_ns;
        return;
    }
    // Checked before the unsigned subtraction, which would wrap to a huge interval if time ran
    // backwards.
    if (timestamp_ns >= latestUpdateTimestamp_) {
        const double dt = static_cast<double>(timestamp_ns - latestUpdateTimestamp_) * nanoSecToSec;
        if (dt > minTimestampSec && dt <= maxTimestampSec) {
            const double a = dt * weight;
            // The gain grows with the elapsed time: when a equals cutoffTime_, g is 0.5 and the
            // output moves halfway to the sample.
            const double g = a / (cutoffTime_ + a);
            for (std::size_t i = 0; i < 3 && i < sample.size() && i < filterData_.size(); ++i) {
                filterData_[i] = sample[i] * g + filterData_[i] * (1.0 - g);
            }
        }
    }
    // Also runs for samples that were skipped, so after a long gap or a backward step the next
    // interval is measured from here.
    latestUpdateTimestamp_ = timestamp_ns;
}

Sample IIRFilter::filter(const Sample& input) {
    const Sample previous = lastInput.value_or(Sample(input.size(), 0.0));
    Sample output(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        output[i] = input[i] * alpha + (i < previous.size() ? previous[i] : 0.0) * (1.0 - alpha);
    }
    // The raw input is kept, not the output, so a sample influences just two results. With alpha
    // 0.25, inputs 0, 8, 8 give 0, 2, 8.
    lastInput = input;
    return output;
}

void NeckModel::ApplyNeckModel(const Quaternion&, double) const {}

}  // namespace lumora::glassesdevice
