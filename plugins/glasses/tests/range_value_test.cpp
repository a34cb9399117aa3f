/*
 * Pins the slider arithmetic: clicks to values, values to positions, step marks, arrow steps and
 * the distance text. Many results are compared exactly, because a value must equal its decimal
 * reading and not merely lie near it.
 */
#include "model/range_value.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumora::veyra {
namespace {

constexpr SliderRange kDistance{1.5, 10.0, 0.1};
constexpr SliderRange kIpd{20.0, 100.0, 0.1};

TEST(RangeValueTest, ClicksMapToTheGridInsideTheRange) {
    struct Case {
        double x;
        double expected;
    };
    // Halfway along is 1.5 + 8.5 / 2 = 5.75, which goes up to 5.8; x = 64 gives 2.35 and so 2.4.
    // Clicks beyond either end are held to the range.
    const Case cases[] = {
        {0, 1.5}, {640, 10.0}, {320, 5.8}, {64, 2.4}, {-40, 1.5}, {900, 10.0}, {3.7, 1.5}, {636.3, 10.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(sliderValueAt(c.x, 640, kDistance), c.expected) << "x = " << c.x;
    }
    // On the grid as the decimal reads, so the wire text has no tail of noise.
    EXPECT_EQ(sliderValueAt(320, 640, kDistance), 5.8);
}

TEST(RangeValueTest, NoDivisionByAZeroWidthOrRange) {
    // A width of zero or less, or a position that is not a number, gives the lower end.
    EXPECT_EQ(sliderValueAt(10, 0, kDistance), 1.5);
    EXPECT_EQ(sliderValueAt(10, -5, kDistance), 1.5);
    EXPECT_EQ(sliderValueAt(std::numeric_limits<double>::quiet_NaN(), 640, kDistance), 1.5);
    EXPECT_EQ(sliderValueAt(10, 640, SliderRange{3, 3, 0.1}), 3);
    EXPECT_EQ(sliderPosition(3, 640, SliderRange{3, 3, 0.1}), 0);
    EXPECT_EQ(sliderValueAt(320, 640, SliderRange{0, 10, 0}), 5);  // no grid: the raw value
    EXPECT_TRUE(stepMarkPositions(640, SliderRange{3, 3, 0.1}).empty());
    EXPECT_TRUE(stepMarkPositions(640, SliderRange{0, 1, 0}).empty());
    EXPECT_TRUE(stepMarkPositions(640, SliderRange{0, 1, 2}).empty());
}

TEST(RangeValueTest, PositionsAreNotClamped) {
    // (63.5 - 20) / 80 x 856 = 465.45.
    EXPECT_NEAR(sliderPosition(63.5, 856, kIpd), 465.45, 1e-9);
    EXPECT_DOUBLE_EQ(sliderPosition(1.5, 640, kDistance), 0);
    EXPECT_DOUBLE_EQ(sliderPosition(10.0, 640, kDistance), 640);
    EXPECT_GT(sliderPosition(12.0, 640, kDistance), 640);
    EXPECT_LT(sliderPosition(1.0, 640, kDistance), 0);
}

TEST(RangeValueTest, StepMarksSpanTheTrack) {
    const auto marks = stepMarkPositions(100, SliderRange{0, 1, 0.25});
    ASSERT_EQ(marks.size(), 5u);
    EXPECT_DOUBLE_EQ(marks.front(), 0);
    EXPECT_DOUBLE_EQ(marks[1], 25);
    EXPECT_DOUBLE_EQ(marks.back(), 100);
    // 8.5 / 0.1 is 85 steps, and both ends are marked, which makes 86.
    EXPECT_EQ(stepMarkPositions(640, kDistance).size(), 86u);
}

TEST(RangeValueTest, ArrowsStayOnTheGridAndInRange) {
    double value = 2.5;
    // Ten steps of 0.1 must land exactly on 1.5, so rounding errors may not build up from press to
    // press.
    for (int i = 0; i < 10; ++i) value = stepFrom(value, -1, kDistance);
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(stepFrom(1.5, -1, kDistance), 1.5);
    for (int i = 0; i < 100; ++i) value = stepFrom(value, +1, kDistance);
    EXPECT_EQ(value, 10.0);
    EXPECT_EQ(stepFrom(10.0, +1, kDistance), 10.0);
    // Off the grid: one press lands on the grid, never below the lower end.
    EXPECT_EQ(stepFrom(20.05, -1, kIpd), 20.0);
    // 99.97 + 0.1 would pass the upper end, so the result is held at 100.
    EXPECT_EQ(stepFrom(99.97, +1, kIpd), 100.0);
    EXPECT_EQ(stepFrom(63.5, +1, kIpd), 63.6);
}

TEST(RangeValueTest, ValueTextHasOneDigitAndMetres) {
    EXPECT_EQ(distanceValueText(10), "10.0M");
    EXPECT_EQ(distanceValueText(1.5), "1.5M");
    EXPECT_EQ(distanceValueText(2.5), "2.5M");
}

}  // namespace
}  // namespace lumora::veyra
