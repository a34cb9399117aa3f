#include "frames/multi_frame_controller.h"

#include <gtest/gtest.h>

#include <functional>

#include "lumora/platform/sim/simulated_window_control.h"
#include "recording_overlay_host.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using platform::WindowPoint;
using platform::WindowSize;

// The simulated windows under a window manager that answers a frame late: a frame asked without
// waiting is held until the test releases it, and only then placed (through the simulated windows'
// setFrame, so logged) and answered. A drop that waits on the desktop calls setFrame itself: counted.
class LateWindowManager final : public platform::WindowControl {
public:
    explicit LateWindowManager(std::shared_ptr<platform::SimulatedWindowControl> windows)
        : windows_(std::move(windows)) {}

    std::optional<platform::RunningApplication> frontmostApplication() override {
        return windows_->frontmostApplication();
    }
    std::optional<platform::WindowHandle> frontWindow(std::int64_t process) override {
        return windows_->frontWindow(process);
    }
    std::optional<WindowPoint> position(platform::WindowHandle w) override { return windows_->position(w); }
    std::optional<WindowSize> size(platform::WindowHandle w) override { return windows_->size(w); }
    bool setPosition(platform::WindowHandle w, WindowPoint p) override { return windows_->setPosition(w, p); }
    bool setSize(platform::WindowHandle w, WindowSize s) override { return windows_->setSize(w, s); }
    bool setFrame(platform::WindowHandle w, WindowPoint p, WindowSize s) override {
        ++waitedMoves;
        return windows_->setFrame(w, p, s);
    }
    void requestFrame(platform::WindowHandle w, WindowPoint p, WindowSize s,
                      std::shared_ptr<platform::DispatchQueue> queue, FrameAnswer answer) override {
        held.push_back([=, this, answer = std::move(answer)](bool takes) {
            const bool placed = takes && windows_->setFrame(w, p, s);
            queue->post([answer, placed] { answer(placed); });
        });
    }

    // The window manager answers the oldest frame held: the window takes it or not.
    void answerOne(bool takes) {
        auto next = std::move(held.front());
        held.erase(held.begin());
        next(takes);
    }

    std::vector<std::function<void(bool)>> held;
    int waitedMoves = 0;

private:
    std::shared_ptr<platform::SimulatedWindowControl> windows_;
};

class MultiFrameControllerTest : public ::testing::Test {
protected:
    MultiFrameControllerTest() {
        // A panel 25 high along the bottom: the work area is (0, 25, 1920, 1055) bottom-up.
        useScreens({{"Main", 0, 0, 1920, 1080, 0, 0, 1920, 1055}});
        window = windows->addApplication("com.example.editor", 42, {100, 100}, {800, 600});
    }

    void useScreens(std::vector<platform::ScreenGeometry> screens) {
        screenSource = std::make_shared<platform::FixedScreenSource>(std::move(screens));
        controller = std::make_shared<MultiFrameController>(services());
    }

    ControllerServices services() {
        ControllerServices s = fixture.services();
        s.windowControl = windows;
        s.screenSource = screenSource;
        s.overlayHost = overlay;
        return s;
    }

    void drag(double x, double y) {
        controller->onLeftMouseDragged({sdk::MouseEventType::leftMouseDragged, x, y});
    }
    void release(double x, double y) { controller->onLeftMouseUp({sdk::MouseEventType::leftMouseUp, x, y}); }
    // A point of the overlay's target `index` in global coordinates.
    std::pair<double, double> pointOf(std::size_t index) const {
        const auto frame = *overlay->windowFrame(kFrameEventTitle);
        const Rect rect = controller->overlayContent().geometry.targets.at(index).rect;
        return {frame.x + rect.x + rect.width / 2, frame.y + rect.y + rect.height / 2};
    }
    std::size_t targetIndex(FrameEventType type, std::int64_t frameID, std::int64_t layout = 14,
                            std::int64_t style = 0) const {
        const auto targets = controller->overlayContent().geometry.targets;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const auto& t = targets[i];
            if (t.type == type && t.frameID == frameID && t.layoutID == layout && t.layoutStyle == style)
                return i;
        }
        ADD_FAILURE() << "no such target";
        return 0;
    }

    testing::TessalyFixture fixture;
    std::shared_ptr<platform::SimulatedWindowControl> windows =
        std::make_shared<platform::SimulatedWindowControl>();
    std::shared_ptr<testing::RecordingOverlayHost> overlay =
        std::make_shared<testing::RecordingOverlayHost>();
    std::shared_ptr<platform::FixedScreenSource> screenSource;
    std::shared_ptr<MultiFrameController> controller;
    platform::WindowHandle window = 0;
};

TEST_F(MultiFrameControllerTest, ConfigurationDrivesTheMouseRegistration) {
    controller->setUserConfig(std::nullopt);
    EXPECT_TRUE(fixture.host->mouseRegistrations().empty());
    EXPECT_EQ(controller->selectedLayoutItems, (std::set<std::int64_t>{0, 1, 12}));
    controller->tempIsMultiFrameEnable.set(true);
    controller->applyUserConfig();  // unchanged: nothing
    EXPECT_TRUE(fixture.host->mouseRegistrations().empty());
    controller->isUserConfigChanged = true;
    controller->applyUserConfig();
    controller->tempIsMultiFrameEnable.set(false);
    controller->isUserConfigChanged = true;
    controller->applyUserConfig();
    EXPECT_EQ(fixture.host->mouseRegistrations(), (std::vector<std::string>{"+Tessaly", "-Tessaly"}));
}

TEST_F(MultiFrameControllerTest, PressCases) {
    struct Case {
        const char* what;
        std::string bundle;
        WindowPoint start;
        WindowPoint movedTo;
        WindowSize resizedTo;
        bool overlay;
    };
    const std::vector<Case> cases{
        {"click without drag", "com.example.editor", {100, 100}, {100, 100}, {800, 600}, false},
        {"title-bar drag", "com.example.editor", {100, 100}, {150, 120}, {800, 600}, true},
        {"right or bottom edge", "com.example.editor", {100, 100}, {100, 100}, {900, 650}, false},
        {"left or top edge", "com.example.editor", {100, 100}, {80, 90}, {820, 610}, false},
        {"file manager", "com.apple.finder", {100, 100}, {150, 120}, {800, 600}, false},
        {"the suite itself", "com.kavo.display.LumoraCenter", {100, 100}, {150, 120}, {800, 600}, false},
        {"window at the origin", "com.example.editor", {0, 0}, {40, 30}, {800, 600}, true},
    };
    std::int64_t pid = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        overlay->windows.clear();
        const auto w = windows->addApplication(c.bundle, ++pid, c.start, {800, 600});
        controller->onLeftMouseDown();
        windows->moveWindow(w, c.movedTo);
        windows->resizeWindow(w, c.resizedTo);
        drag(900, 500);
        drag(905, 505);  // a further drag after a resize is ignored as well
        EXPECT_EQ(overlay->windowFrame(kFrameEventTitle).has_value(), c.overlay);
        release(1900, 1070);  // outside every target
        EXPECT_TRUE(overlay->windows.empty()) << "mouse-up closes every overlay window";
        EXPECT_EQ(windows->size(w), c.resizedTo) << "nothing moved";
    }
    EXPECT_TRUE(windows->callLog().empty());
}

TEST_F(MultiFrameControllerTest, MoveIntoRightHalfIsOneRequest) {
    controller->onLeftMouseDown();
    controller->moveRunningApp(controller->screens().at(0), 2, 1);
    EXPECT_EQ(windows->callLog(), (std::vector<std::string>{"setFrame(960,0,960,1055)"}));
    EXPECT_EQ(windows->position(window), (WindowPoint{960, 0}));
}

TEST_F(MultiFrameControllerTest, MendedMoves) {
    controller->onLeftMouseDown();
    const ScreenInfo screen = controller->screens().at(0);
    controller->moveRunningApp(screen, 15, 0);
    controller->moveRunningApp(screen, 2, 7);
    EXPECT_TRUE(windows->callLog().empty()) << "an unknown layout or frame moves nothing";

    // A window of one size (a dialog) goes to the frame's corner and keeps its size.
    windows->refuseSizes(true);
    controller->moveRunningApp(screen, 2, 1);
    windows->refuseSizes(false);
    EXPECT_EQ(windows->position(window), (WindowPoint{960, 0}));
    EXPECT_EQ(windows->size(window), (WindowSize{800, 600}));

    // A window that refuses its place stays as it was.
    windows->moveWindow(window, {100, 100});
    windows->refusePositions(true);
    controller->moveRunningApp(screen, 2, 1);
    windows->refusePositions(false);
    EXPECT_EQ(windows->position(window), (WindowPoint{100, 100}));
    EXPECT_EQ(windows->size(window), (WindowSize{800, 600}));
}

TEST_F(MultiFrameControllerTest, OverlayPlacementAndLogs) {
    useScreens(
        {{"Main", 0, 0, 1920, 1080, 0, 0, 1920, 1080}, {"Second", 1920, 0, 1920, 1080, 1920, 0, 1920, 1080}});
    controller->onLeftMouseDown();
    windows->moveWindow(window, {120, 48});
    drag(1000, 380);
    ASSERT_TRUE(overlay->windowFrame(kFrameEventTitle).has_value());
    // Its tiles 240 below where the drag began, that point 100 px into the window's free right side.
    EXPECT_EQ(*overlay->windowFrame(kFrameEventTitle), (Rect{430, 620, 670, 250}));
    EXPECT_TRUE(overlay->windowFrame("FrameID-1").has_value());
    EXPECT_EQ(*overlay->windowFrame("FrameID-2"), (Rect{1950, 1080 - 30 - 269, 394, 269}));
    EXPECT_TRUE(fixture.logger->contains(
        "[Tessaly] bundleID: com.example.editor, position: (120.0, 48.0), previous: (100.0, 100.0)"));
    EXPECT_TRUE(fixture.logger->contains(
        "[Tessaly] startListening: Start Mouse Event Listening -  eventMonitorLeftMouseDown"));
}

TEST_F(MultiFrameControllerTest, HoverHighlightsOneTargetAndReleaseOverTheHiddenPanelDoesNothing) {
    controller->onLeftMouseDown();
    windows->moveWindow(window, {150, 120});
    drag(900, 500);
    ASSERT_TRUE(controller->isWindowCreated());
    const std::size_t main1 = targetIndex(FrameEventType::main, 1);
    auto [mx, my] = pointOf(main1);
    drag(mx, my);
    EXPECT_EQ(controller->highlightedTarget(), main1);
    EXPECT_TRUE(overlay->windowFrame(kFrameMaskTitle).has_value());
    // The panel is hidden: a layout target neither highlights nor acts on release.
    const std::size_t layoutTarget = targetIndex(FrameEventType::layout, 0, 2, 1);
    auto [lx, ly] = pointOf(layoutTarget);
    drag(lx, ly);
    EXPECT_EQ(controller->highlightedTarget(), std::nullopt);
    EXPECT_FALSE(overlay->windowFrame(kFrameMaskTitle).has_value());
    release(lx, ly);
    EXPECT_TRUE(windows->callLog().empty());
}

// Drags that never went to a drop target leave the window where the drag put it: the overlay opens with
// its tiles beyond a plain drag from the press; where the screen is too small for that, the target under
// the pointer acts only once entered again, and none before the pointer is the drag distance from the press.
// What hover shows is what release does: no highlight and no mask, no move.
TEST_F(MultiFrameControllerTest, ShortDragsNeverSnapAndTheMaskIsTheDrop) {
    struct Case {
        const char* what;
        platform::ScreenGeometry screen;
        std::pair<double, double> press;
        std::vector<std::pair<double, double>> drags;
    };
    const platform::ScreenGeometry tall{"Main", 0, 0, 1920, 1080, 0, 0, 1920, 1080};
    // Too small to keep the tiles away from the pointer: the overlay opens over it.
    const platform::ScreenGeometry small{"Small", 0, 0, 600, 260, 0, 0, 600, 260};
    const std::vector<Case> cases{
        {"a 40-px drag", tall, {895, 500}, {{900, 500}, {935, 500}}},
        {"five 8-px nudges", tall, {900, 500}, {{908, 500}, {916, 500}, {924, 500}, {932, 500}, {940, 500}}},
        {"a short drag", tall, {900, 500}, {{902, 501}, {904, 503}}},
        {"a drag within one tile", tall, {900, 500}, {{930, 520}, {960, 570}, {910, 580}, {850, 560}}},
        {"near the bottom: the overlay opens above", tall, {900, 1000}, {{905, 1000}, {940, 1030}}},
        {"on a small screen, within the tile it opened over", small, {300, 60}, {{305, 60}, {330, 70}}},
        {"on a small screen, out and back in short of the drag distance", small, {300, 110},
         {{300, 111}, {300, 104}, {300, 107}}},
    };
    double movedTo = 150;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useScreens({c.screen});
        windows->clearCallLog();
        controller->onLeftMouseDown({sdk::MouseEventType::leftMouseDown, c.press.first, c.press.second});
        windows->moveWindow(window, {movedTo += 10, 120});
        bool masked = false;
        for (const auto& [x, y] : c.drags) {
            drag(x, y);
            masked = masked || controller->highlightedTarget().has_value() ||
                     overlay->windowFrame(kFrameMaskTitle).has_value();
        }
        ASSERT_TRUE(controller->isWindowCreated());
        EXPECT_FALSE(masked) << "no highlight, no mask";
        release(c.drags.back().first, c.drags.back().second);
        EXPECT_TRUE(windows->callLog().empty()) << "nothing moved";
        EXPECT_EQ(windows->size(window), (WindowSize{800, 600}));
    }
}

// A plain move of a window, 200 px in eight steps in any direction from anywhere on any monitor of two
// or three, snaps nothing: the overlay opens, nothing is highlighted or masked, nothing moves.
TEST_F(MultiFrameControllerTest, PlainDragsOf200PxSnapNothingOnTwoOrThreeMonitors) {
    const std::pair<double, double> directions[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0},
                                                    {0.7071, 0.7071}, {-0.7071, 0.7071}, {0.7071, -0.7071},
                                                    {-0.7071, -0.7071}};
    for (const int count : {2, 3}) {
        std::vector<platform::ScreenGeometry> screens;
        for (int i = 0; i < count; ++i) {
            const double x = 1920.0 * i;
            screens.push_back({"M" + std::to_string(i + 1), x, 0, 1920, 1080, x, 0, 1920, 1050});
        }
        for (int monitor = 0; monitor < count; ++monitor) {
            for (const auto& press :
                 {std::pair{1920.0 * monitor + 820, 308.0}, std::pair{1920.0 * monitor + 300, 700.0},
                  std::pair{1920.0 * monitor + 1500, 540.0}}) {
                for (const auto& [dx, dy] : directions) {
                    SCOPED_TRACE(::testing::Message() << count << " monitors, press " << press.first << ","
                                                      << press.second << ", towards " << dx << "," << dy);
                    useScreens(screens);
                    windows->clearCallLog();
                    controller->onLeftMouseDown(
                        {sdk::MouseEventType::leftMouseDown, press.first, press.second});
                    bool masked = false;
                    for (int step = 1; step <= 8; ++step) {
                        windows->moveWindow(window, {100.0 + step, 100.0 + step});
                        drag(press.first + dx * 25 * step, press.second + dy * 25 * step);
                        masked = masked || controller->highlightedTarget().has_value() ||
                                 overlay->windowFrame(kFrameMaskTitle).has_value();
                    }
                    ASSERT_TRUE(controller->isWindowCreated());
                    EXPECT_FALSE(masked);
                    release(press.first + dx * 200, press.second + dy * 200);
                    EXPECT_TRUE(windows->callLog().empty()) << "nothing moved";
                }
            }
        }
    }
}

// The same drags go on to a target: its highlight and mask show what the release does there.
TEST_F(MultiFrameControllerTest, ATargetGoneToAfterTheOverlayOpenedActsAndShowsItFirst) {
    useScreens({{"Small", 0, 0, 600, 260, 0, 0, 600, 260}});
    controller->onLeftMouseDown({sdk::MouseEventType::leftMouseDown, 300, 60});
    windows->moveWindow(window, {150, 120});
    drag(305, 60);  // opens over the pointer, on the whole-screen tile
    ASSERT_TRUE(controller->isWindowCreated());
    const std::size_t main1 = targetIndex(FrameEventType::main, 1);
    auto [mx, my] = pointOf(main1);
    drag(mx, my);
    EXPECT_EQ(controller->highlightedTarget(), std::nullopt) << "opened over it: not entered yet";
    drag(mx, my - 200);  // off the overlay, then in
    EXPECT_FALSE(overlay->windowFrame(kFrameMaskTitle).has_value());
    drag(mx, my);
    EXPECT_EQ(controller->highlightedTarget(), main1);
    EXPECT_EQ(overlay->windowFrame(kFrameMaskTitle), (Rect{0, 0, 600, 260}));
    release(mx, my);
    EXPECT_EQ(windows->callLog(), (std::vector<std::string>{"setFrame(0,0,600,260)"}));
}

TEST_F(MultiFrameControllerTest, ScriptedDragIntoScreenTwosRightHalf) {
    useScreens(
        {{"Left", 0, 0, 2560, 1440, 0, 0, 2560, 1440}, {"Right", 2560, 0, 2560, 1440, 2560, 0, 2560, 1440}});
    controller->onLeftMouseDown();
    windows->moveWindow(window, {300, 200});
    drag(1200, 600);
    ASSERT_TRUE(controller->isWindowCreated());
    auto [sx, sy] = pointOf(targetIndex(FrameEventType::sub, 2));
    drag(sx, sy);
    EXPECT_TRUE(controller->isLayoutVisable.get());
    EXPECT_EQ(controller->currentScreenID(), 2);
    drag(sx, sy - 200);  // leave the strip
    auto [lx, ly] = pointOf(targetIndex(FrameEventType::layout, 2, 2, 1));
    drag(lx, ly);
    EXPECT_EQ(*overlay->windowFrame(kFrameMaskTitle), (Rect{3840, 0, 1280, 1440}));
    release(lx, ly);
    EXPECT_EQ(windows->position(window), (WindowPoint{3840, 0}));
    EXPECT_EQ(windows->size(window), (WindowSize{1280, 1440}));
    EXPECT_TRUE(fixture.logger->contains("[Tessaly] ScreenID:2, Type: 2_1"));
    EXPECT_TRUE(overlay->windows.empty());
}

// A drop returns to the event loop before the window manager has answered: the loop goes on turning
// (and takes the next press) with the move still held; the window gets its frame once the answer is
// released, and only then is the drop done, with a window that did not take its frame told in the log.
TEST_F(MultiFrameControllerTest, ADropReturnsBeforeTheWindowManagerAnswersAndIsDoneInTheAnswer) {
    const WindowPoint target{0, 0}, dragged{150, 120};
    const WindowSize targetSize{1920, 1055}, ownSize{800, 600};
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "the window takes its frame" : "the window does not take it");
        auto late = std::make_shared<LateWindowManager>(windows);
        ControllerServices s = services();
        s.windowControl = late;
        controller = std::make_shared<MultiFrameController>(s);
        windows->moveWindow(window, {100, 100});
        windows->resizeWindow(window, ownSize);
        windows->clearCallLog();
        const char* const untaken =
            "[Tessaly] moveRunningApp: the window did not take (0.0, 0.0) (1920.0, 1055.0)";
        const int untakenBefore = fixture.logger->count(untaken);

        controller->onLeftMouseDown();
        windows->moveWindow(window, dragged);
        drag(900, 500);
        ASSERT_TRUE(controller->isWindowCreated());
        const auto [mx, my] = pointOf(targetIndex(FrameEventType::main, 1));
        drag(mx, my);
        release(mx, my);

        // Back in the loop with the move asked and nothing answered.
        ASSERT_EQ(late->held.size(), 1u);
        EXPECT_EQ(late->waitedMoves, 0) << "the drop waited on the desktop";
        EXPECT_EQ(controller->framesAwaitingAnswer(), 1u);
        EXPECT_TRUE(overlay->windows.empty()) << "the release closed the overlay at once";
        int turns = 0;
        for (int i = 0; i < 3; ++i) {
            fixture.mainQueue->post([&turns] { ++turns; });
            fixture.mainQueue->runUntilIdle();
        }
        controller->onLeftMouseDown();  // the user's next press is taken meanwhile
        EXPECT_EQ(turns, 3);
        EXPECT_EQ(controller->framesAwaitingAnswer(), 1u);
        EXPECT_EQ(windows->position(window), dragged) << "placed before the answer";
        EXPECT_TRUE(windows->callLog().empty());

        late->answerOne(takes);
        EXPECT_EQ(controller->framesAwaitingAnswer(), 1u) << "the answer comes on the main queue";
        fixture.mainQueue->runUntilIdle();
        EXPECT_EQ(controller->framesAwaitingAnswer(), 0u);
        EXPECT_EQ(windows->position(window), takes ? target : dragged);
        EXPECT_EQ(windows->size(window), takes ? targetSize : ownSize);
        EXPECT_EQ(fixture.logger->count(untaken), untakenBefore + (takes ? 0 : 1));
        EXPECT_EQ(late->waitedMoves, 0);
    }
}

}  // namespace
}  // namespace lumora::multimonitor
