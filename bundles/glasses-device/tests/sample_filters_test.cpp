/*
 * Runs short series of three-axis samples through the mean, median, low-pass and IIR filters and a
 * counter of static frames, and compares the outputs with values that can be worked out by hand.
 * The numbers are chosen so that a wrong divisor, a wrong eviction or the wrong kind of feedback
 * changes the result.
 */
#include "lumora/glassesdevice/sample_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace lumora::glassesdevice {
namespace {

void expectSample(const Sample& actual, const Sample& expected, double tolerance = 1e-12) {
    // The size check ends the helper early on a mismatch, so the loop cannot index past the end of
    // actual.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

TEST(OldMeanFilter, DividesByTheWindowLengthWhileFillingAndEvictsTheOldest) {
    OldMeanFilter filter(10);
    for (int i = 0; i < 4; ++i) filter.addSample({1, 1, 1});
    // Four ones divided by the window length of 10, not by the 4 samples present. Until the window
    // is full the mean reads low, which isValid() reports.
    expectSample(filter.getFilterData(), {0.4, 0.4, 0.4});
    EXPECT_FALSE(filter.isValid());
    for (int i = 0; i < 6; ++i) filter.addSample({1, 1, 1});
    expectSample(filter.getFilterData(), {1, 1, 1});
    EXPECT_TRUE(filter.isValid());
    filter.addSample({11, 1, 1});  // pushes out one (1, 1, 1)
    // Nine ones and one 11 remain: (9 + 11) / 10 = 2.
    expectSample(filter.getFilterData(), {2, 1, 1});
    EXPECT_TRUE(filter.isValid());
}

TEST(OldMedianFilter, PicksTheSampleOfMedianNorm) {
    OldMedianFilter filter(5);
    for (const Sample& s : {Sample{3, 0, 0}, Sample{1, 0, 0}, Sample{2, 0, 0}, Sample{4, 0, 0}})
        filter.addSample(s);
    // The norms sort to 1, 2, 3, 4. With an even count the lower of the two middle ones is taken,
    // and its whole sample is returned.
    EXPECT_EQ(filter.getFilteredData(), (Sample{2, 0, 0}));

    OldMedianFilter tie(5);
    tie.addSample({0, 2, 0});
    tie.addSample({2, 0, 0});
    EXPECT_EQ(tie.getFilteredData(), (Sample{0, 2, 0}));  // equal norms: the first in window order

    tie.reset();
    EXPECT_EQ(tie.getFilteredData(), (Sample{0, 0, 0}));  // empty window: no read out of range
}

TEST(OldMedianFilter, EvictsSampleAndNormTogether) {
    OldMedianFilter filter(3);
    for (const double v : {9.0, 1.0, 2.0, 3.0}) filter.addSample({v, 0, 0});
    EXPECT_TRUE(filter.isValid());
    // The 9 has left, so 1, 2, 3 remain and the median is 2. A norm left behind by its sample
    // would pair the wrong entries.
    EXPECT_EQ(filter.getFilteredData(), (Sample{2, 0, 0}));
}

TEST(OldLowPassFilter, BlendsOnlyForGapsBetweenOneMillisecondAndOneSecond) {
    // The cutoff frequency is picked to give a time constant of 0.09 s, which makes the gain for a
    // 10 ms gap 0.01 / (0.01 + 0.09) = 0.1.
    OldLowPassFilter filter(1.0 / (2.0 * std::numbers::pi * 0.09));
    EXPECT_NEAR(filter.cutoffTime(), 0.09, 1e-15);
    filter.addSample({1, 1, 1}, 1'000'000'000);
    filter.addSample({5, 5, 5}, 1'000'500'000);  // 0.5 ms later
    expectSample(filter.filterData(), {1, 1, 1});
    // The time stamp moves although the sample was not blended, so the next gap is counted from
    // here.
    EXPECT_EQ(filter.latestUpdateTimestamp(), 1'000'500'000u);
    filter.addSample({5, 5, 5}, 3'000'500'000);  // 2 s later
    expectSample(filter.filterData(), {1, 1, 1});
    filter.addSample({11, 11, 11}, 3'010'500'000);  // 10 ms later: gain 0.1
    // 1 + 0.1 * (11 - 1) = 2.
    expectSample(filter.filterData(), {2, 2, 2}, 1e-9);
    filter.addSample({0, 0, 0}, 5);  // earlier: only the time stamp moves
    expectSample(filter.filterData(), {2, 2, 2}, 1e-9);
    EXPECT_EQ(filter.latestUpdateTimestamp(), 5u);
}

TEST(IIRFilter, BlendsWithThePreviousInput) {
    IIRFilter filter(0.9);
    expectSample(filter.filter({1, 1, 1}), {0.9, 0.9, 0.9});
    // 0.9 * 0 + 0.1 * 1 = 0.1, from the previous input. Feeding back the previous output of 0.9
    // would give 0.09.
    expectSample(filter.filter({0, 0, 0}), {0.1, 0.1, 0.1});
}

TEST(StaticCounterHelper, ThresholdOfConsecutiveStaticFrames) {
    StaticCounterHelper counter(3);
    for (int i = 0; i < 2; ++i) counter.AppendFrame(true);
    EXPECT_FALSE(counter.IsRecentlyStatic());
    counter.AppendFrame(true);
    EXPECT_TRUE(counter.IsRecentlyStatic());
    // One moving frame is enough to end the static state.
    counter.AppendFrame(false);
    EXPECT_FALSE(counter.IsRecentlyStatic());
}

}  // namespace
}  // namespace lumora::glassesdevice
