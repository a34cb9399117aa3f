/*
 * Tests the desktop that withHostWindowManager builds from two sources: displays come from the
 * simulated desktop, while the main window and the work areas come from the window manager. The
 * fake manager records requests as text, so a test can compare both their order and their
 * coordinates. Much of what is checked is the conversion between the manager's global coordinates,
 * with y down from the top, and screen frames, with y up from the main screen's bottom edge.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumora/platform/host_desktop.h"

namespace lumora::platform {
namespace {

// A window manager's window of the host: where it is, and every request in order.
class RecordingWindows final : public HostWindowManager {
public:
    std::optional<HostWindowState> mainWindow() override { return window; }
    std::vector<HostWorkArea> workAreas() override { return areas; }
    // The request is recorded even without a window, so a test can tell a call that was refused
    // from one never made. Updating fullScreen matters too: the next toggle reads it back through
    // mainWindow and must then ask to leave.
    bool setMainWindowFullScreen(bool on) override {
        requests.push_back(on ? "full screen" : "leave full screen");
        if (window) window->fullScreen = on;
        return window.has_value();
    }
    bool setMainWindowFrame(const DisplayBounds& frame) override {
        requests.push_back("frame " + std::to_string(int(frame.x)) + "," + std::to_string(int(frame.y)) + "," +
                           std::to_string(int(frame.width)) + "," + std::to_string(int(frame.height)));
        return window.has_value();
    }
    std::optional<HostWindowState> window;
    std::vector<HostWorkArea> areas;
    std::vector<std::string> requests;
};

SimulatedScreen screen(std::uint32_t id, DisplayBounds bounds) {
    SimulatedScreen s;
    s.displayId = id;
    s.bounds = bounds;
    return s;
}

// A 1920 x 1080 main display and a 1280 x 720 one right of it, top edges level.
class ManagedHostWindow : public ::testing::Test {
protected:
    std::shared_ptr<SimulatedHostDesktop> simulated = std::make_shared<SimulatedHostDesktop>(
        std::vector<SimulatedScreen>{screen(1, {0, 0, 1920, 1080}), screen(4, {1920, 0, 1280, 720})});
    std::shared_ptr<RecordingWindows> windows = std::make_shared<RecordingWindows>();
    // Declared last because members are initialised in declaration order, and this one is built
    // from the two above. The tests keep using those two to change the window and to read what was
    // requested.
    std::shared_ptr<HostDesktop> desktop = withHostWindowManager(simulated, windows);
};

TEST_F(ManagedHostWindow, TheWindowIsTheWindowManagersAndTheRestTheDesktops) {
    EXPECT_EQ(desktop->activeDisplays(), simulated->activeDisplays());
    EXPECT_EQ(desktop->screens().size(), 2u);
    EXPECT_FALSE(desktop->hasMainWindow()) << "no window shown";
    EXPECT_FALSE(desktop->mainWindowScreen());
    EXPECT_FALSE(desktop->mainWindowIsFullScreen());

    struct Case {
        const char* what;
        DisplayBounds monitor;
        std::optional<std::size_t> screen;
    };
    const Case cases[] = {
        {"on the main display", {0, 0, 1920, 1080}, 0},
        {"on the second", {1920, 0, 1280, 720}, 1},
        {"on a monitor no display holds", {5000, 0, 800, 600}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window's own frame stays at 100,100 in every case, so only the monitor reported with
        // it can select the screen.
        windows->window = HostWindowState{{100, 100, 400, 300}, c.monitor, false};
        EXPECT_TRUE(desktop->hasMainWindow());
        EXPECT_EQ(desktop->mainWindowScreen(), c.screen);
    }
}

TEST_F(ManagedHostWindow, AScreenFrameIsAskedForInGlobalCoordinatesAndFullScreenIsToggledFromItsState) {
    // The second screen's top is level with the main one's, so its frame has y = 1080 - 720 = 360
    // in screen coordinates. Converting back gives 1080 - 360 - 720 = 0, hence "frame
    // 1920,0,1280,720".
    windows->window = HostWindowState{{100, 100, 400, 300}, {0, 0, 1920, 1080}, false};
    // The second screen's frame in screen coordinates (y up from the main screen's bottom edge).
    desktop->setMainWindowFrame(desktop->screens()[1].visibleFrame);
    desktop->toggleMainWindowFullScreen();
    EXPECT_TRUE(desktop->mainWindowIsFullScreen());
    desktop->toggleMainWindowFullScreen();
    EXPECT_EQ(windows->requests,
              (std::vector<std::string>{"frame 1920,0,1280,720", "full screen", "leave full screen"}));
    windows->window.reset();
    desktop->toggleMainWindowFullScreen();
    EXPECT_EQ(windows->requests.size(), 3u) << "no window, nothing asked";
    EXPECT_TRUE(simulated->changes().empty()) << "the stand-in's window is not touched";
}

TEST_F(ManagedHostWindow, AScreensVisibleFrameIsTheWorkAreaTheWindowManagerLeavesOnItsMonitor) {
    windows->window = HostWindowState{{100, 100, 400, 300}, {1920, 0, 1280, 720}, false};
    // A top bar on the main display; the second says nothing of its own and keeps its whole frame.
    windows->areas = {{{0, 0, 1920, 1080}, {0, 32, 1920, 1048}}};
    const auto screens = desktop->screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, (DisplayBounds{0, 0, 1920, 1080}));
    EXPECT_EQ(screens[0].visibleFrame, (DisplayBounds{0, 0, 1920, 1048})) << "y up from the main screen's bottom";
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);
    // The work area's bottom is at 32 + 1048 = 1080, which is y = 0 counted upwards. The way back
    // has to restore the 32 of the top bar: 1080 - 0 - 1048.
    desktop->setMainWindowFrame(screens[0].visibleFrame);
    EXPECT_EQ(windows->requests, (std::vector<std::string>{"frame 0,32,1920,1048"}));
}

}  // namespace
}  // namespace lumora::platform
