/*
 * Drives HostOperations against a simulated desktop and a queue that moves only when the test runs
 * it, so both order and time are under control. A call either changes the desktop at once or
 * leaves a step on main_; the test then runs or advances the queue and reads the ordered record
 * from changes(). Checking that record before and after the queue runs tells direct work from
 * queued work. Printed lines are collected in console_.
 */
#include "host_operations.h"

#include <gtest/gtest.h>

#include "lumora/platform/sim/manual_queue.h"

namespace lumora::macservice {
namespace {

using Lines = std::vector<std::string>;

// The top edge is fixed at 0, so the layouts differ in x and size alone.
platform::SimulatedScreen screen(std::uint32_t id, double x, double width, double height) {
    platform::SimulatedScreen s;
    s.displayId = id;
    s.bounds = {x, 0, width, height};
    return s;
}

// Three screens side by side: "Main" (1920 × 1080 at the origin), "Side" and the glasses' "K7".
class HostOperationsTest : public ::testing::Test {
protected:
    // Names go by position in the screen list, not by display id: "K7" is index 2 and display 9.
    HostOperationsTest() { desktop_->setScreenNames({"Main", "Side", "K7"}); }
    std::shared_ptr<platform::SimulatedHostDesktop> desktop_ =
        std::make_shared<platform::SimulatedHostDesktop>(std::vector<platform::SimulatedScreen>{
            screen(1, 0, 1920, 1080), screen(5, 1920, 1280, 720), screen(9, 3200, 1920, 1080)});
    std::shared_ptr<platform::ManualQueue> main_ = std::make_shared<platform::ManualQueue>();
    Lines console_;
    // Declared last because it is built from desktop_ and main_ and logs into console_; members
    // are constructed in order of declaration and destroyed in reverse.
    HostOperations operations_{desktop_, main_,
                               [this](const std::string& line) { console_.push_back(line); }};
};

TEST_F(HostOperationsTest, AWindowOnTheGlassesStaysWhereItIs) {
    // The second argument is a screen index, so 2 puts the window on the glasses' screen.
    desktop_->setMainWindow(true, 2);
    EXPECT_EQ(operations_.checkUnityDisplayScreen(), 0);
    main_->runUntilIdle();
    EXPECT_TRUE(desktop_->changes().empty());
    EXPECT_TRUE(console_.empty());
}

TEST_F(HostOperationsTest, AWindowElsewhereIsSentToTheGlassesAndMadeFullScreen) {
    desktop_->setMainWindow(true, 0);
    EXPECT_EQ(operations_.checkUnityDisplayScreen(), 0);
    ASSERT_EQ(console_.size(), 5u);
    EXPECT_EQ((Lines{console_.begin(), console_.begin() + 4}),
              (Lines{"Main", "Side", "K7", "Find k7 display at index 2"}));
    EXPECT_EQ(console_[4].rfind("targetScreen: <Screen 9 \"K7\"", 0), 0u) << console_[4];
    EXPECT_EQ(desktop_->changes(), (Lines{"frame 3200,0,1920,1080"})) << "moved at once";
    main_->runUntilIdle();
    // Only the full-screen step went through the queue; the frame was set during the call.
    EXPECT_EQ(desktop_->changes(), (Lines{"frame 3200,0,1920,1080", "toggle full screen on"}));
}

TEST_F(HostOperationsTest, AFullScreenWindowLeavesFirstAndMovesASecondLater) {
    desktop_->setMainWindow(true, 0, true);
    EXPECT_EQ(operations_.checkUnityDisplayScreen(), 0);
    EXPECT_EQ(desktop_->changes(), (Lines{"toggle full screen off"}));
    main_->runUntilIdle();
    // Running until idle does not move the clock, so the delayed move stays pending and holds the
    // full-screen step back.
    EXPECT_EQ(desktop_->changes().size(), 1u) << "full screen waits behind the move";
    // The move is due at exactly 1000 ms: 999 bring nothing, and the last one brings the move
    // followed by full screen.
    main_->advance(std::chrono::milliseconds(999));
    EXPECT_EQ(desktop_->changes().size(), 1u);
    main_->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(desktop_->changes(),
              (Lines{"toggle full screen off", "frame 3200,0,1920,1080", "toggle full screen on"}));
    EXPECT_TRUE(desktop_->mainWindowIsFullScreen());
}

TEST_F(HostOperationsTest, FullScreenIsDecidedWhenTheStepRuns) {
    desktop_->setMainWindow(true, 0, true);
    // The change is a toggle, so the step has to compare the state first; toggling a window
    // already in full screen would take it out.
    operations_.setWindowFullscreen(true);
    main_->runUntilIdle();
    EXPECT_TRUE(desktop_->changes().empty());
    // Two requests before either runs: the second sees the state the first left.
    operations_.setWindowFullscreen(false);
    operations_.setWindowFullscreen(false);
    main_->runUntilIdle();
    EXPECT_EQ(desktop_->changes(), (Lines{"toggle full screen off"}));
    desktop_->setMainWindow(false);
    operations_.setWindowFullscreen(true);
    // Without a window nothing is even queued.
    EXPECT_EQ(main_->pendingCount(), 0u);
}

TEST_F(HostOperationsTest, WindowMovesOutsideTheScreenListDoNothing) {
    desktop_->setMainWindow(true, 0);
    // The valid indexes are 0 to 2; these are the nearest values on either side.
    for (int index : {-1, 3}) {
        operations_.moveWindowToDisplay(index);
    }
    main_->runUntilIdle();
    EXPECT_TRUE(desktop_->changes().empty());
    EXPECT_TRUE(console_.empty());
    desktop_->setMainWindow(false);
    EXPECT_EQ(operations_.checkUnityDisplayScreen(), -1);
    // A window that lies on no screen gets the same answer as no window at all.
    desktop_->setMainWindow(true, std::nullopt);
    EXPECT_EQ(operations_.checkUnityDisplayScreen(), -1);
}

TEST_F(HostOperationsTest, WithoutTheGlassesTheCheckSaysSo) {
    // The name is matched by case: "k7" is not "K7", though the printed messages spell it small.
    desktop_->setScreenNames({"Main", "Side", "k7"});
    desktop_->setMainWindow(true, 0);
    EXPECT_EQ(operations_.checkUnityDisplayScreen(), -1);
    EXPECT_EQ(console_, (Lines{"Main", "Side", "k7", "Can not find k7 display"}));
    EXPECT_EQ(operations_.getK7DisplayId(), -1);
}

TEST_F(HostOperationsTest, ScreensOfTheGlassesAndTheMainScreen) {
    EXPECT_EQ(operations_.getK7DisplayId(), 9);
    // Origins are printed with y counted upwards from the main screen's bottom edge: the 720 high
    // side screen gives 1080 - 720 = 360, and the 1080 high ones give 0.
    EXPECT_EQ(console_, (Lines{"(0.0, 0.0)", "(1920.0, 360.0)", "(3200.0, 0.0)"}));
    EXPECT_EQ(operations_.getMainDisplayResolution(), "1920.0,1080.0");
    // The main screen is the one at the origin; a lone screen at x 10 does not count, and the
    // answer is the "-1, -1" text.
    platform::SimulatedHostDesktop noOrigin({screen(1, 10, 1728, 1117)});
    // The desktop lives on the stack, so the deleter does nothing. It is declared before the
    // operations that use it and therefore outlives them.
    HostOperations other(std::shared_ptr<platform::HostDesktop>(&noOrigin, [](auto*) {}), main_, {});
    EXPECT_EQ(other.getMainDisplayResolution(), "-1, -1");
    EXPECT_EQ(shortestDecimal(1728), "1728.0");
    EXPECT_EQ(shortestDecimal(1117.5), "1117.5");
}

TEST_F(HostOperationsTest, ThePointerAndTheDisplayUnderIt) {
    // Left and top edges belong to a screen, right and bottom ones do not: x 1920 is already on
    // display 5, and y 720 is just below it.
    const std::pair<platform::PointerLocation, std::int64_t> cases[] = {
        {{1919.5, 5}, 1},     {{1920, 5}, 5},    {{0, 0}, 1},
        {{3199.9, 719.9}, 5}, {{3199, 720}, -1}, {{-1, 0}, -1}};
    for (const auto& [location, display] : cases) {
        desktop_->setPointerLocation(location);
        EXPECT_EQ(operations_.getDisplayIDFromMouse(), display) << location.x << "," << location.y;
    }
    desktop_->setPointerLocation(platform::PointerLocation{12.5, 30});
    EXPECT_DOUBLE_EQ(operations_.getMouseX(), 12.5);
    EXPECT_DOUBLE_EQ(operations_.getMouseY(), 30);
    desktop_->setPointerLocation(std::nullopt);
    EXPECT_EQ(operations_.getDisplayIDFromMouse(), -1);
    // With no pointer the coordinates fall back to 0, so it is the display id of -1 that tells the
    // case apart.
    EXPECT_DOUBLE_EQ(operations_.getMouseX(), 0.0);

    operations_.moveMouse(10, 20);
    operations_.moveMouseToDisplay(5);
    operations_.moveMouseToDisplay(-3);
    operations_.moveMouseToDisplay(77);
    EXPECT_TRUE(desktop_->changes().empty()) << "queued";
    main_->runUntilIdle();
    // The pointer goes to the middle of display 5, 1920 + 1280 / 2 = 2560 and 720 / 2 = 360. Ids
    // -3 and 77 match no display and leave no trace.
    EXPECT_EQ(desktop_->changes(), (Lines{"warp 10,20", "associate 1", "warp 2560,360", "associate 1"}));
}

// Derived display ids reach 2^31 and above; the host passes them through the C call's int32_t.
TEST(HostOperationsIds, APointerMoveTakesTheIdsBitsAsTheUnsignedId) {
    const std::uint32_t derived = 3586477073u;
    auto desktop = std::make_shared<platform::SimulatedHostDesktop>(
        std::vector<platform::SimulatedScreen>{screen(71, 0, 1920, 1080), screen(derived, 1920, 1280, 1024)});
    auto main = std::make_shared<platform::ManualQueue>();
    HostOperations operations(desktop, main, [](const std::string&) {});
    // As int32_t this id reads 3586477073 - 4294967296 = -708490223, so a negative argument must
    // not be turned away before its bits are compared as unsigned.
    operations.moveMouseToDisplay(static_cast<std::int32_t>(derived));
    operations.moveMouseToDisplay(71);
    operations.moveMouseToDisplay(-1);  // 4294967295: no such display
    main->runUntilIdle();
    EXPECT_EQ(desktop->changes(), (Lines{"warp 2560,512", "associate 1", "warp 960,540", "associate 1"}));
}

}  // namespace
}  // namespace lumora::macservice
