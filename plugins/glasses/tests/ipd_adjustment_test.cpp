/*
 * Checks the model behind the IPD adjustment: its value and limits, its timed introduction, and
 * the messages it sends. A test stores a value if it needs one, makes a view, and calls appeared
 * with a width, which loads the value and enters the mode; steps and confirmations follow. What
 * went out is read back from the shared fixture. Time passes only when a test advances the manual
 * queue, so each tick of the introduction can be counted.
 */
#include "model/ipd_adjustment.h"

#include <gtest/gtest.h>

#include <limits>

#include "pages_fixture.h"

namespace lumora::veyra {
namespace {

using testing::Message;
using namespace std::chrono_literals;

class IpdAdjustmentTest : public ::testing::Test {
protected:
    // Without a second argument the view has no closing action, which changes what confirm sends
    // at the end.
    std::unique_ptr<IpdAdjustment> make(bool tutorial, std::function<void()> onClose = {}) {
        return std::make_unique<IpdAdjustment>(fixture.settings, fixture.channel, fixture.queue, tutorial,
                                               std::move(onClose));
    }
    // One second at a time: each tick schedules the next from the moment it runs.
    void seconds(int count) {
        for (int i = 0; i < count; ++i) fixture.queue->advance(1s);
    }
    testing::PagesFixture fixture;
};

TEST(IpdCanvasScaleTest, FollowsTheWidthWithinLimits) {
    // The scale is the width over 1920, held between 0.5 and 1.5: 1440 / 1920 = 0.75, while 3840
    // would give 2 and 800 about 0.42, so both are cut to a limit.
    EXPECT_DOUBLE_EQ(ipdCanvasScale(1440), 0.75);
    EXPECT_DOUBLE_EQ(ipdCanvasScale(1920), 1.0);
    EXPECT_DOUBLE_EQ(ipdCanvasScale(3840), 1.5);
    EXPECT_DOUBLE_EQ(ipdCanvasScale(800), 0.5);
    EXPECT_DOUBLE_EQ(ipdCanvasScale(0), 0.5);
}

TEST_F(IpdAdjustmentTest, OpensAtTheDefaultAndSendsEachStep) {
    auto view = make(false);
    view->appeared(1440);
    EXPECT_EQ(view->value(), 63.5);
    EXPECT_EQ(view->step(), IpdStep::adjustment);
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 0.75);
    // The default value itself is not sent on opening; only the mode goes out.
    EXPECT_EQ(fixture.messages(), (std::vector<Message>{{"IPDAdjustMode", "1"}}));

    view->increase();
    EXPECT_EQ(fixture.messagesOf("SetIPD"), (std::vector<Message>{{"SetIPD", "63.6"}}));
    // Compared exactly: the step has to store the double that 63.6 denotes, without a rounding
    // remainder.
    EXPECT_EQ(fixture.settings.doubleValue(GlassesKey::ipdValue), 63.6);

    view->widthChanged(3840);
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 1.5);
}

TEST_F(IpdAdjustmentTest, TheStoredValueIsLoadedAndSentWhenItDiffers) {
    fixture.settings.setDouble(GlassesKey::ipdValue, 63.0);
    auto view = make(false);
    view->appeared(1920);
    EXPECT_EQ(view->value(), 63.0);
    EXPECT_EQ(fixture.messagesOf("SetIPD"), (std::vector<Message>{{"SetIPD", "63.0"}}));
}

TEST_F(IpdAdjustmentTest, TheModeGoesOutBeforeTheStoredValue) {
    for (const bool tutorial : {false, true}) {
        // Both rounds share one fixture, so the messages of the first must go before the second is
        // judged.
        fixture.bus->clear();
        fixture.settings.setDouble(GlassesKey::ipdValue, 70.0);
        auto view = make(tutorial);
        view->appeared(1920);
        const auto sent = fixture.messages();
        // front() on an empty list is undefined, hence the assertion first.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), (Message{"IPDAdjustMode", "1"})) << "tutorial " << tutorial;
        // The introduction is no adjustment step: the value loads without being sent.
        const auto expected = tutorial ? std::vector<Message>{} : std::vector<Message>{{"SetIPD", "70.0"}};
        EXPECT_EQ(fixture.messagesOf("SetIPD"), expected) << "tutorial " << tutorial;
        EXPECT_EQ(view->value(), 70.0);
    }
}

TEST_F(IpdAdjustmentTest, StoredValuesOutsideTheRangeReadAsTheDefault) {
    // Not-a-number compares false with both limits, so a test for "below 20 or above 100" alone
    // would let it through.
    for (const double stored : {1e300, -5.0, 19.9, 100.1, std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::infinity()}) {
        fixture.bus->clear();
        fixture.settings.setDouble(GlassesKey::ipdValue, stored);
        auto view = make(false);
        view->appeared(1920);
        EXPECT_EQ(view->value(), 63.5) << stored;
        EXPECT_TRUE(fixture.messagesOf("SetIPD").empty()) << stored;
        // The next step starts from the default and not from the stored number: 63.5 - 0.1 = 63.4.
        view->decrease();
        EXPECT_EQ(fixture.messagesOf("SetIPD"), (std::vector<Message>{{"SetIPD", "63.4"}})) << stored;
    }
    // The ends themselves are values of the slider.
    for (const double stored : {20.0, 100.0}) {
        fixture.settings.setDouble(GlassesKey::ipdValue, stored);
        auto view = make(false);
        view->appeared(1920);
        EXPECT_EQ(view->value(), stored);
    }
}

TEST_F(IpdAdjustmentTest, ArrowsStopAtTheEnds) {
    auto view = make(false);
    view->appeared(1920);
    for (int i = 0; i < 1000; ++i) view->increase();
    EXPECT_EQ(view->value(), 100.0);
    const auto sent = fixture.messagesOf("SetIPD");
    // From 63.5 to 100.0 is 36.5, or 365 steps of 0.1; the other 635 presses change nothing and
    // send nothing.
    ASSERT_EQ(sent.size(), 365u);
    EXPECT_EQ(sent.back().second, "100.0");
    // The way from 100.0 down to 20.0 takes 800 steps, so 2000 presses run well into the lower
    // end.
    for (int i = 0; i < 2000; ++i) view->decrease();
    EXPECT_EQ(view->value(), 20.0);
    EXPECT_EQ(fixture.messagesOf("SetIPD").back().second, "20.0");
    for (const auto& message : fixture.messagesOf("SetIPD")) {
        EXPECT_NE(message.second, "100.1");
        EXPECT_NE(message.second, "19.9");
    }
}

TEST_F(IpdAdjustmentTest, TheIntroductionLastsTwentyTicks) {
    auto view = make(true);
    view->appeared(1920);
    EXPECT_EQ(view->step(), IpdStep::intro);
    EXPECT_EQ(view->timerCount(), 20);
    const std::string first = view->introText();
    for (int tick = 1; tick < 20; ++tick) {
        seconds(1);
        EXPECT_EQ(view->step(), IpdStep::intro) << "after tick " << tick;
        EXPECT_EQ(view->timerCount(), 20 - tick);
        // The first text stays while the count is 9 or more, up to tick 11 (20 - 11 = 9); tick 12
        // leaves 8 and the text has changed.
        EXPECT_EQ(view->introText() == first, view->timerCount() >= 9) << view->timerCount();
    }
    seconds(1);
    EXPECT_EQ(view->step(), IpdStep::adjustment);
    EXPECT_FALSE(view->timerRunning());
    // Further seconds must neither take the count below zero nor leave a task waiting in the
    // queue.
    seconds(5);
    EXPECT_EQ(view->timerCount(), 0);
    EXPECT_EQ(fixture.queue->pendingCount(), 0u);
}

TEST_F(IpdAdjustmentTest, AppearingAgainRestartsTheIntroductionButEntersTheModeOnce) {
    auto view = make(true);
    view->appeared(1920);
    seconds(5);
    view->disappeared();
    seconds(30);
    // Five ticks bring 20 down to 15, and the thirty seconds after the view disappeared take
    // nothing off.
    EXPECT_EQ(view->timerCount(), 15);
    view->appeared(1920);
    EXPECT_EQ(view->timerCount(), 20);
    // Nineteen seconds take off exactly nineteen: a timer left over from the first showing would
    // make the count fall faster.
    seconds(19);
    EXPECT_EQ(view->timerCount(), 1);
    seconds(1);
    EXPECT_EQ(view->step(), IpdStep::adjustment);
    EXPECT_EQ(fixture.messagesOf("IPDAdjustMode"), (std::vector<Message>{{"IPDAdjustMode", "1"}}));

    auto second = make(false);
    second->appeared(1920);
    // Entering the mode is remembered per view, so a second view sends it again.
    EXPECT_EQ(fixture.messagesOf("IPDAdjustMode").size(), 2u);
}

TEST_F(IpdAdjustmentTest, ConfirmClosesOrMovesOnAndOnlyTheCloseEndsTheMode) {
    int closes = 0;
    auto plain = make(false, [&] { ++closes; });
    plain->appeared(1920);
    plain->confirm();
    EXPECT_EQ(closes, 1);

    auto tutorial = make(true, [&] { ++closes; });
    tutorial->appeared(1920);
    // Runs the introduction out, so that confirm meets the adjustment step.
    seconds(20);
    tutorial->confirm();
    EXPECT_EQ(tutorial->step(), IpdStep::finished);
    // In the tutorial, confirm leads to the finished step and does not close; goToTutorial does
    // that.
    EXPECT_EQ(closes, 1);
    tutorial->goToTutorial();
    EXPECT_EQ(closes, 2);
    // With a closing action the window ends the mode; the view sends no "0" of its own.
    EXPECT_TRUE(fixture.messagesOf("IPDAdjustMode").size() == 2u);
    for (const auto& message : fixture.messagesOf("IPDAdjustMode")) EXPECT_EQ(message.second, "1");

    // This view has no closing action, so confirm itself has to send the "0" that ends the mode.
    auto alone = make(false);
    alone->appeared(1920);
    alone->confirm();
    EXPECT_EQ(fixture.messagesOf("IPDAdjustMode").back(), (Message{"IPDAdjustMode", "0"}));
}

TEST_F(IpdAdjustmentTest, ATimerOutlivedByItsViewDoesNothing) {
    auto view = make(true);
    view->appeared(1920);
    // Destroys the view while its next tick is still queued; that tick must find the view gone and
    // leave it alone.
    view.reset();
    EXPECT_NO_FATAL_FAILURE(seconds(25));
}

}  // namespace
}  // namespace lumora::veyra
