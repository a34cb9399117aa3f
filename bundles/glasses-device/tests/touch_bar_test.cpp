/*
 * Plays sequences of touch reports into TouchBarGestures and checks which gestures come out. A
 * table of cases drives one parameterised test, with a manual clock so that repeat intervals are
 * exact. Further tests look at the state behind the gestures: the last slide position and whether
 * a new long press may start.
 */
#include "lumora/glassesdevice/touch_bar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace lumora::glassesdevice {
namespace {

using namespace std::chrono_literals;
using E = TouchBarEventType;

// One report: touch code, slide position, and the time since the previous report.
struct Report {
    std::uint8_t code;
    std::uint8_t slide;
    // Counted before this report is handled, for the first report of a case as well.
    std::chrono::milliseconds after = 10ms;
};

struct GestureCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<Report> reports;
    std::vector<E> posted;
};

class TouchBarGestureCases : public ::testing::TestWithParam<GestureCase> {};

TEST_P(TouchBarGestureCases, PostsTheExpectedGestures) {
    platform::ManualClock clock;
    TouchBarGestures gestures(clock);
    std::vector<E> posted;
    for (const Report& report : GetParam().reports) {
        clock.advance(report.after);
        // A report that yields no gesture adds nothing, so posted shows both the order and the
        // absence of repeats.
        if (const auto gesture = gestures.step(report.code, report.slide)) posted.push_back(*gesture);
    }
    EXPECT_EQ(posted, GetParam().posted);
}

std::vector<Report> repeated(Report report, int count) {
    return std::vector<Report>(static_cast<std::size_t>(count), report);
}

std::vector<Report> concat(std::vector<Report> a, const std::vector<Report>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In these cases code 4 is a tap, 5 a double tap, 3 a long press, 6 a slide and 254 a release. The
// taps of the first case fall at 10, 20 and 610 ms: the second is too close to the first and is
// dropped, the third counts again. Slides work differently: a third report at position 11 gives
// nothing even after 600 ms, because the position has not changed.
INSTANTIATE_TEST_SUITE_P(
    Gestures, TouchBarGestureCases,
    ::testing::Values(
        GestureCase{"TapRepeatedWithinHalfASecondOnce",
                    {{4, 0}, {4, 0, 10ms}, {4, 0, 590ms}},
                    {E::one_click, E::one_click}},
        GestureCase{"TapThenDoubleTap", {{4, 0}, {5, 0, 50ms}}, {E::one_click, E::double_click}},
        GestureCase{"LongPressOnceThenOneRelease",
                    concat(repeated({3, 0}, 10), {{254, 0}, {254, 0}}),
                    {E::long_click, E::long_press_release}},
        GestureCase{
            "SlideForwardOnceUntilThePositionMoves", {{6, 11}, {6, 11}, {6, 11, 600ms}}, {E::slide_forward}},
        GestureCase{"SlidesDuringALongPress",
                    {{3, 0}, {3, 11}, {3, 1}},
                    {E::long_click, E::slide_forward_long_press, E::slide_backward_long_press}},
        GestureCase{"SlideDuringALongPressIsGated",
                    {{3, 11}, {6, 1}, {254, 0}},
                    {E::slide_forward_long_press, E::long_press_release}},
        GestureCase{"ReleaseWithoutLongPressIsIgnored", {{254, 5}, {6, 5}, {6, 1}}, {E::slide_backward}},
        GestureCase{"UnknownCodesGiveNothing", {{0, 0}, {7, 3}, {99, 11}}, {}}),
    [](const ::testing::TestParamInfo<GestureCase>& test) { return std::string(test.param.name); });

TEST(TouchBarGestures, ReleaseWhileReadyLeavesTheSlidePositionAlone) {
    platform::ManualClock clock;
    TouchBarGestures gestures(clock);
    gestures.step(6, 11);
    // No long press is under way, so this release is ignored and its position 3 must not replace
    // the 11.
    gestures.step(254, 3);
    EXPECT_EQ(gestures.lastSlide, std::optional<std::uint8_t>(11));
    EXPECT_TRUE(gestures.isReadyForLongPress);
}

TEST(TouchBarGestures, GatedSlideStillMovesTheSlidePosition) {
    platform::ManualClock clock;
    TouchBarGestures gestures(clock);
    gestures.step(3, 11);  // long press, position 11
    EXPECT_FALSE(gestures.isReadyForLongPress);
    // The slide gives no gesture during the long press, yet later slides are compared with
    // position 1, not 11.
    EXPECT_EQ(gestures.step(6, 1), std::nullopt);
    EXPECT_EQ(gestures.lastSlide, std::optional<std::uint8_t>(1));
}

// The number itself reaches the host, so renumbering the enumerators would change what it
// receives.
TEST(TouchBarEventType, HostSeesTheRawBit) { EXPECT_EQ(static_cast<int>(E::slide_backward), 32); }

}  // namespace
}  // namespace lumora::glassesdevice
