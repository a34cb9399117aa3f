/*
 * Drives the slider at three depths: the track model alone, the view model with its arrows, and
 * the widgets under simulated mouse events. A pointer position becomes a value snapped to whole
 * steps, which is written to the published value and passed to the monitor function as an unsigned
 * integer. Monitor keeps those calls in order, so the tests can compare the exact list of sends as
 * well as the final value.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <limits>

#include "kit_test_support.h"
#include "lumora/uikit/arrow_shape_button_style.h"
#include "lumora/uikit/slider_track_view.h"
#include "lumora/uikit/slider_view.h"

using namespace lumora::sdk;

namespace {

// A monitor that records what the slider sends.
struct Monitor {
    // The lambda keeps a pointer to this Monitor, so the object must stay in place for as long as
    // a slider can call it.
    VcpFunc func() {
        return [this](const MonitorHandle& h, std::uint32_t v) {
            EXPECT_EQ(h, handle);
            sent.push_back(v);
            return true;
        };
    }
    MonitorHandle handle = std::make_shared<ChannelCell>(nullptr);
    std::vector<std::uint32_t> sent;
};

// The model is built from value, last, maxValue and monitor, and members are initialised in
// declaration order, so model must stay last. Without a device the model still gets a working send
// function; only the handle is null.
struct Track {
    Track(double start, double min, double max, bool hasMax, double width = 576, bool device = true)
        : value(start),
          maxValue(max),
          model(this->value, last, min, maxValue, hasMax, width, 36, width, monitor.func(),
                device ? monitor.handle : nullptr) {}

    Published<double> value;
    Published<double> last{-1};
    Published<double> maxValue;
    Monitor monitor;
    SliderTrackModel model;
};

}  // namespace

TEST(SliderTrack, ValueFromPositionSnapsToTheStep) {
    Track t(0, 0, 100, false);
    t.model.dragChanged(290);  // 290 / 576 * 100 = 50.35
    EXPECT_EQ(t.value.get(), 50);
    t.model.dragEnded();
    EXPECT_DOUBLE_EQ(t.model.realSliderValue(), 288);

    struct Case {
        double x;
        bool hasMax;
        double value;
    };
    // hasMax adds one step above maxValue, so the bar spans 0 to 101 and x 575 gives 575 / 576 *
    // 101 = 100.8, which snaps to 101. Positions beyond either end are held to the range.
    const Case ends[] = {{-50, false, 0}, {900, false, 100}, {900, true, 101}, {575, true, 101}};
    for (const Case& c : ends) {
        Track e(40, 0, 100, c.hasMax);
        e.model.dragChanged(c.x);
        e.model.dragEnded();
        EXPECT_EQ(e.value.get(), c.value) << "x " << c.x << " hasMax " << c.hasMax;
    }
}

TEST(SliderTrack, SendCountsForPressMoveRelease) {
    // The pointer's positions for 10 → 11 → 10 on a 0..100 bar of 100 points (one point a step).
    struct Case {
        const char* name;
        double start;
        std::vector<double> moves;  // the first is the press
        std::vector<std::uint32_t> sent;
    };
    // A move sends when its snapped value differs from the last one remembered, and the release
    // sends once more regardless. Moves 10, 11, 11.2, 10 therefore send 10, 11, nothing (11.2
    // snaps to 11) and 10, then 10 on release.
    const std::vector<Case> cases = {
        {"press without moving", 30, {10.2}, {10, 10}},
        {"back and forth across a step", 10, {10, 11, 11.2, 10}, {10, 11, 10, 10}},
        {"all values zero sends only at the end", 0, {0.1, 0.3}, {0}},
    };
    for (const Case& c : cases) {
        Track t(c.start, 0, 100, false, 100);
        for (double x : c.moves) t.model.dragChanged(x);
        EXPECT_TRUE(t.model.isPressed());
        t.model.dragEnded();
        EXPECT_FALSE(t.model.isPressed());
        EXPECT_EQ(t.monitor.sent, c.sent) << c.name;
        // last receives the value from before the drag, such as 30 when the press jumps from 30 to
        // 10.
        EXPECT_EQ(t.last.get(), c.start) << c.name;
    }
    // lastChangeValue survives to the next drag: the same value is not sent again on the press.
    Track t(0, 0, 100, false, 100);
    t.model.dragChanged(10);
    t.model.dragEnded();
    t.model.dragChanged(10.3);
    t.model.dragEnded();
    EXPECT_EQ(t.monitor.sent, (std::vector<std::uint32_t>{10, 10, 10}));
}

TEST(SliderTrack, WithoutDeviceNothingIsSentAndCallerChangesAreOnlyDrawn) {
    Track t(20, 0, 100, false, 100, false);
    t.model.dragChanged(70);
    t.model.dragEnded();
    EXPECT_EQ(t.value.get(), 70);
    EXPECT_TRUE(t.monitor.sent.empty());

    Track drawn(20, 0, 100, false, 100);
    drawn.value.set(40);
    EXPECT_DOUBLE_EQ(drawn.model.realSliderValue(), 40);
    EXPECT_TRUE(drawn.monitor.sent.empty());
}

// A range of no width divides nothing, and nothing outside the range or not a number is sent: a
// monitor given such a value would keep it.
TEST(SliderTrack, DegenerateRangesNeverSendOutsideTheRange) {
    // With min equal to max, the share of the range would be 0 / 0. The loop below limits what may
    // be sent, not how often, so an empty list passes too.
    Track flat(5, 5, 5, false);
    EXPECT_EQ(flat.model.realSliderValue(), 0);
    flat.model.dragChanged(300);
    flat.model.dragEnded();
    EXPECT_EQ(flat.value.get(), 5);
    EXPECT_TRUE(std::isfinite(flat.model.realSliderValue()));
    for (std::uint32_t v : flat.monitor.sent) EXPECT_EQ(v, 5u);

    Track outside(250, 0, 100, false);  // the caller left the value past the top
    EXPECT_DOUBLE_EQ(outside.model.knobCentre(), 576);
    outside.model.sendCurrentValue();
    EXPECT_EQ(outside.monitor.sent, (std::vector<std::uint32_t>{100}));

    // NaN compares false with both bounds, so clamping alone would let it through to the integer
    // conversion.
    Track nan(std::numeric_limits<double>::quiet_NaN(), 0, 100, false);
    nan.model.sendCurrentValue();
    EXPECT_TRUE(nan.monitor.sent.empty());
    EXPECT_EQ(nan.model.realSliderValue(), 0);

    Track noWidth(3, 0, 10, false, 0);
    noWidth.model.dragChanged(4);
    EXPECT_EQ(noWidth.value.get(), 0);
}

TEST(SliderView, ArrowsStepByOneWithinTheirBoundsAndSendLikeADrag) {
    Monitor monitor;
    Published<double> value(0.5), last(0), maxValue(10);
    SliderViewModel slider(0, maxValue, true, value, last, monitor.func(), monitor.handle);
    // The bound is tested before the step: 0.5 is above 0, so the step is taken and lands at -0.5.
    slider.stepLeft();
    EXPECT_DOUBLE_EQ(value.get(), -0.5);
    EXPECT_DOUBLE_EQ(last.get(), 0.5);
    slider.stepLeft();  // at or below the minimum: nothing
    EXPECT_DOUBLE_EQ(value.get(), -0.5);
    EXPECT_EQ(monitor.sent, (std::vector<std::uint32_t>{0}));  // -0.5 is sent as the minimum

    value.set(10);
    monitor.sent.clear();
    slider.stepRight();  // at maxValue, also with hasMax
    EXPECT_EQ(value.get(), 10);
    // Only a drag reaches the extra step at 11; the right arrow does nothing at 10 or at 11.
    slider.track().dragChanged(1000);
    slider.track().dragEnded();
    EXPECT_EQ(value.get(), 11);
    monitor.sent.clear();
    slider.stepRight();
    EXPECT_EQ(value.get(), 11);
    slider.stepLeft();
    EXPECT_EQ(value.get(), 10);
    EXPECT_EQ(monitor.sent, (std::vector<std::uint32_t>{10}));
    // The range runs to 11 here, so 10 sits at 10 / 11 of the bar and not at its end.
    EXPECT_DOUBLE_EQ(slider.track().realSliderValue(), 576.0 * 10 / 11);
}

TEST(SliderView, ArrowShapesAndColours) {
    const ArrowShape left{ArrowDirection::left};
    const auto p = left.path(0, 0, 8, 16);
    EXPECT_EQ(p[0], (ArrowShape::Point{8, 0}));
    EXPECT_EQ(p[1], (ArrowShape::Point{0, 8}));
    EXPECT_EQ(p[2], (ArrowShape::Point{8, 16}));
    EXPECT_EQ(ArrowShape{ArrowDirection::down}.path(0, 0, 8, 16)[1], (ArrowShape::Point{4, 16}));

    const ArrowShapeButtonStyle style(ArrowDirection::right);
    EXPECT_EQ(style.look({false, false, true}).chevron, Color::rgb(167, 168, 172));
    EXPECT_EQ(style.look({true, true, true}).border, Color::rgb(177, 137, 87));
    EXPECT_EQ(style.look({false, true, true}).background, Color::rgb(223, 185, 146, 0.1));
    EXPECT_EQ(style.look({false, true, false}).border, Color::clear());
}

using SliderWidgets = lumora::sdk::testing::KitTest;

TEST_F(SliderWidgets, ArrowClickMovesTheKnobAndADragOfTheKnobSends) {
    Monitor monitor;
    Published<double> value(50), last(0), maxValue(100);
    SliderView row(theme, 0, maxValue, false, value, last, monitor.func(), monitor.handle);
    EXPECT_EQ(row.size(), QSize(720, 36));
    const int knobBefore = row.track()->knob()->x();
    QTest::mouseClick(row.rightArrow(), Qt::LeftButton);
    EXPECT_EQ(value.get(), 51);
    EXPECT_GT(row.track()->knob()->x(), knobBefore);
    EXPECT_EQ(monitor.sent, (std::vector<std::uint32_t>{51}));

    // The knob's centre lies on the bar at 72 + 576 * 51 / 100 in the row.
    const QPoint centre = row.track()->knob()->geometry().center() + row.track()->pos();
    EXPECT_NEAR(centre.x(), 72 + 576 * 0.51, 1);
    // One step is 5.76 points wide, so a press a pixel off the exact centre still snaps to 51.
    QTest::mousePress(row.track()->knob(), Qt::LeftButton, {}, QPoint(17, 17));
    QTest::mouseRelease(row.track()->knob(), Qt::LeftButton, {}, QPoint(17, 17));
    EXPECT_EQ(monitor.sent.back(), 51u);

    row.setEnabled(false);
    QTest::mouseClick(row.leftArrow(), Qt::LeftButton);
    EXPECT_EQ(value.get(), 51);
}
