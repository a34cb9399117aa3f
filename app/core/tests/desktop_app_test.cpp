// The brightness keys on a real X server of the test's own (Xvfb, xdotool through XTest), with the
// program's object graph in real mode on the emulated monitors of
// platform/tests/emulated/machines/desk.json: KR32U on bus 5 (display 71, 3840x2160 at 0,0), NK27QG
// on bus 6 (display 72, 2560x1440 beside it), OT24F on card0-HDMI-A-1. Run under emulated-machine.
#include <X11/XF86keysym.h>
#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "emulated_machine.h"
#include "lumora/app/lumora_center_app.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/linux/drm_display_registry.h"
#include "lumora/platform/x11/x11_input.h"
#include "lumora/platform/x11/x11_randr_layout.h"
#include "lumora/platform/run_loop_queue.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/testing/guarded_run.h"
#include "lumora/x_test_server.h"
#include "test_support.h"

namespace lumora::platform {
void PrintTo(const DisplayBounds& b, std::ostream* out) {
    *out << b.width << "x" << b.height << "+" << b.x << "+" << b.y;
}
}  // namespace lumora::platform

namespace lumora::app {
namespace {

std::filesystem::path emulatedRoot() {
    const char* root = std::getenv("LUMORA_EMULATED_SYSFS");
    return root ? root : "";
}

int emulatedVcp(int bus, const std::string& code) {
    std::ifstream file(platform::emulated::busStateFile(emulatedRoot(), bus));
    const auto state = nlohmann::json::parse(file, nullptr, false);
    return state.is_discarded() ? -1 : state["vcp"][code].value("current", -1);
}

std::optional<platform::DisplayBounds> boundsOf(std::uint32_t displayId) {
    for (const auto& display : platform::displayRegistry()->onlineDisplays()) {
        if (display.displayId == displayId) return display.bounds;
    }
    return std::nullopt;
}

// Sets the "EDID" property of the server's first RandR output, as a driver does for its monitor
// (Xvfb's one output has none of its own), from a client of the test's own.
bool setFirstOutputEdid(const std::string& display, const std::vector<std::uint8_t>& edid) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* resources = xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr);
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 4, "EDID"), nullptr);
    bool done = false;
    if (resources && atom && xcb_randr_get_screen_resources_current_outputs_length(resources) > 0) {
        const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_randr_change_output_property_checked(
                                     c, output, atom->atom, XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE,
                                     static_cast<std::uint32_t>(edid.size()), edid.data()));
        done = error == nullptr;
        std::free(error);
    }
    std::free(resources);
    std::free(atom);
    xcb_disconnect(c);
    return done;
}

class BrightnessKeysOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (emulatedRoot().empty()) GTEST_SKIP() << "not running under emulated-machine";
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        connection = platform::X11Connection::open(server.display());
        ASSERT_TRUE(connection);
        previousQueue = platform::mainQueuePtr();
        platform::setMainQueue(queue);
    }
    void TearDown() override {
        if (auto drm = std::dynamic_pointer_cast<platform::DrmDisplayRegistry>(platform::displayRegistry())) {
            drm->setScreenChangeCallback(nullptr, nullptr);
            drm->setDesktopLayout(nullptr);
        }
        if (connection) connection->close();
        if (previousQueue) platform::setMainQueue(previousQueue);
    }

    // Runs the tap's queue until a brightness step waits on its queue (a guard of 20 s fails a lost
    // key instead of hanging), then the step.
    bool runUntilAStepWasAsked() {
        checkForAStep();
        const bool stepped = lumora::testing::runGuarded(*tapQueue, std::chrono::seconds(20));
        brightnessQueue->runUntilIdle();
        queue->runUntilIdle();
        return stepped;
    }

    // Tall enough for two monitors one above the other.
    // Runs the tap's queue until `done` holds after one of its tasks, a guard of 20 s failing a wait
    // that never ends.
    bool runTapQueueUntil(const std::function<bool()>& done) {
        if (done()) return true;
        quitWhen_ = done;
        const bool held = lumora::testing::runGuarded(*tapQueue, std::chrono::seconds(20));
        quitWhen_ = nullptr;
        return held;
    }
    // For callbacks on the tap's queue: ends runTapQueueUntil once its condition holds.
    void checkTheWait() {
        if (quitWhen_ && quitWhen_()) tapQueue->quit();
    }

    lumora::testing::XTestServer server{"6400x3600x24"};
    std::shared_ptr<platform::X11Connection> connection;
    std::shared_ptr<platform::DispatchQueue> previousQueue;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::ManualQueue> brightnessQueue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::RunLoopQueue> tapQueue = std::make_shared<platform::RunLoopQueue>();

private:
    std::function<bool()> quitWhen_;
    void checkForAStep() {
        tapQueue->post([this] {
            if (brightnessQueue->pendingCount() > 0) {
                tapQueue->quit();
            } else {
                checkForAStep();
            }
        });
    }
};

TEST_F(BrightnessKeysOnX11, AKeyOverEachMonitorStepsThatMonitorOnly) {
    auto service = std::make_shared<platform::X11MediaKeyTapService>(connection, tapQueue);
    LocalNotificationCenter centre;
    MediaKeyEventTapManager tap{
        service, [] { return platform::displayRegistry()->onlineDisplays(); },
        [&centre](const std::string& name, const MediaKeyEventTapManager::UserInfo& info) {
            centre.post(name, info);
        }};
    platform::MemoryUserDefaults defaults;
    auto logger = std::make_shared<testing::RecordingLogger>();
    platform::TemporaryFolder data;
    auto app = testing::startApp({queue, brightnessQueue, &tap, &defaults, &centre, logger, data.path()},
                                 LUMORA_FRAMEWORKS_DIR);
    testing::runUntilTheFindersReported(*queue, *app);
    app->registerHostCallbacks();
    tap.startEventTap();

    struct Step {
        std::uint32_t display;
        int bus;
        int otherBus;
        const char* key;
        int change;
    };
    for (const Step& step :
         {Step{71, 5, 6, "XF86MonBrightnessUp", +10}, Step{72, 6, 5, "XF86MonBrightnessUp", +10},
          Step{72, 6, 5, "XF86MonBrightnessDown", -10}}) {
        SCOPED_TRACE(step.display);
        const auto bounds = boundsOf(step.display);
        ASSERT_TRUE(bounds);
        const int before = emulatedVcp(step.bus, "10");
        const int other = emulatedVcp(step.otherBus, "10");
        ASSERT_GE(before, 10);
        ASSERT_EQ(
            server.xdotool({"mousemove", std::to_string(static_cast<int>(bounds->x + bounds->width / 2)),
                            std::to_string(static_cast<int>(bounds->y + 100)), "key", step.key}),
            0);
        ASSERT_TRUE(runUntilAStepWasAsked()) << "the key never reached the tap";
        EXPECT_EQ(emulatedVcp(step.bus, "10"), (before / 10) * 10 + step.change);
        EXPECT_EQ(emulatedVcp(step.otherBus, "10"), other) << "only the monitor under the pointer";
    }

    // With the switch off the key is not grabbed: another program can take it.
    tap.setEventTapEnabled(false);
    const auto codes = connection->keyCodesOf(XF86XK_MonBrightnessUp);
    ASSERT_FALSE(codes.empty());
    xcb_connection_t* other = xcb_connect(server.display().c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_generic_error_t* error =
        xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_ANY, codes[0],
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    EXPECT_EQ(error, nullptr) << "the key is still grabbed with the switch off";
    std::free(error);
    EXPECT_TRUE(tap.keysTakenElsewhere()) << "the settings page is told";
    xcb_disconnect(other);

    app.reset();
    queue->runUntilIdle();
}

// The desktop's own arrangement through RandR: KR32U's EDID on the server's output, its monitor under a
// name of the desktop's own, NK27QG's monitor named like its connector, one above the other.
TEST_F(BrightnessKeysOnX11, TheScreensAreWhereRandrPutsThemAndTheKeysFollow) {
    std::ifstream edidFile(emulatedRoot() / "sys/class/drm/card0-DP-1/edid", std::ios::binary);
    const std::vector<std::uint8_t> kr32uEdid{std::istreambuf_iterator<char>(edidFile), {}};
    ASSERT_EQ(kr32uEdid.size(), 128u);
    ASSERT_TRUE(setFirstOutputEdid(server.display(), kr32uEdid)) << "Xvfb refused the EDID property";
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "DP-2", "2560/600x1440/340+0+0", "none"}), 0);
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "desk-bottom", "3840/700x2160/390+0+1440", "screen"}), 0);

    auto drm = std::dynamic_pointer_cast<platform::DrmDisplayRegistry>(platform::displayRegistry());
    ASSERT_TRUE(drm) << "real mode lists the DRM connectors";
    const auto layout = platform::X11RandrLayout::open(connection);
    ASSERT_TRUE(layout) << "Xvfb speaks RandR";
    std::mutex logMutex;
    std::vector<std::string> log;
    drm->setDesktopLayout(layout, [&](const std::string& line) {
        std::lock_guard lock(logMutex);
        log.push_back(line);
    });
    EXPECT_EQ(boundsOf(72), (platform::DisplayBounds{0, 0, 2560, 1440})) << "matched by name";
    EXPECT_EQ(boundsOf(71), (platform::DisplayBounds{0, 1440, 3840, 2160})) << "matched by EDID";
    const std::uint32_t hdmi =
        platform::DrmDisplayRegistry::displayNumberOf(emulatedRoot() / "sys/class/drm/card0-HDMI-A-1");
    EXPECT_EQ(boundsOf(hdmi), (platform::DisplayBounds{3840, 0, 1920, 1080}))
        << "not on the desktop: beside it";
    {
        std::lock_guard lock(logMutex);
        EXPECT_EQ(log, (std::vector<std::string>{
                           "[DisplayRegistry] screens as RandR arranges them: card0-DP-1 is "
                           "desk-bottom card0-DP-2 is DP-2 card0-HDMI-A-1 is not on the desktop"}));
    }

    auto service = std::make_shared<platform::X11MediaKeyTapService>(connection, tapQueue);
    LocalNotificationCenter centre;
    MediaKeyEventTapManager tap{
        service, [] { return platform::displayRegistry()->onlineDisplays(); },
        [&centre](const std::string& name, const MediaKeyEventTapManager::UserInfo& info) {
            centre.post(name, info);
        }};
    platform::MemoryUserDefaults defaults;
    auto logger = std::make_shared<testing::RecordingLogger>();
    platform::TemporaryFolder data;
    auto app = testing::startApp({queue, brightnessQueue, &tap, &defaults, &centre, logger, data.path()},
                                 LUMORA_FRAMEWORKS_DIR);
    testing::runUntilTheFindersReported(*queue, *app);
    app->registerHostCallbacks();
    tap.startEventTap();

    // Over the top screen the side-by-side guess would have found KR32U; the desktop has NK27QG there.
    struct Press {
        int x, y, bus, otherBus;
    };
    for (const Press& press : {Press{1280, 700, 6, 5}, Press{1920, 2500, 5, 6}}) {
        SCOPED_TRACE(press.bus);
        const int before = emulatedVcp(press.bus, "10");
        const int other = emulatedVcp(press.otherBus, "10");
        ASSERT_GE(before, 10);
        ASSERT_EQ(server.xdotool({"mousemove", std::to_string(press.x), std::to_string(press.y), "key",
                                  "XF86MonBrightnessUp"}),
                  0);
        ASSERT_TRUE(runUntilAStepWasAsked()) << "the key never reached the tap";
        EXPECT_EQ(emulatedVcp(press.bus, "10"), (before / 10) * 10 + 10);
        EXPECT_EQ(emulatedVcp(press.otherBus, "10"), other) << "only the monitor under the pointer";
    }

    // Rearranged while the program runs: OT24F's monitor left of the desktop's origin, NK27QG beside
    // KR32U. The registry's callback hears of it from the server and the listing follows.
    int changes = 0;
    const auto arranged = [&] {
        return boundsOf(hdmi) == platform::DisplayBounds{-1920, 0, 1920, 1080} &&
               boundsOf(72) == platform::DisplayBounds{3840, 1440, 2560, 1440};
    };
    ASSERT_TRUE(drm->setScreenChangeCallback(tapQueue, [&] {
        ++changes;
        checkTheWait();
    }));
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "HDMI-1", "1920/508x1080/286+-1920+0", "none"}), 0);
    ASSERT_EQ(server.run({"xrandr", "--delmonitor", "DP-2"}), 0);
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "DP-2", "2560/600x1440/340+3840+1440", "none"}), 0);
    EXPECT_TRUE(runTapQueueUntil([&] { return changes > 0 && arranged(); }))
        << "the change was not reported; changes seen: " << changes;
    EXPECT_EQ(boundsOf(71), (platform::DisplayBounds{0, 1440, 3840, 2160}));

    tap.setEventTapEnabled(false);
    app.reset();
    queue->runUntilIdle();
}

// The glasses' host chooses its desktop as the application does: on the emulated desk under X11, with
// RandR monitors named after the connectors on a 3840x1080 screen, it offers KR32U (71) and NK27QG
// (72), each frame its own monitor's rectangle, and OT24F, which lies off the X screen, not at all.
TEST(VeyraHostOnTheDesk, CapturesEachMonitorsOwnRectangle) {
    if (emulatedRoot().empty()) GTEST_SKIP() << "not running under emulated-machine";
    lumora::testing::XTestServer server("3840x1080x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "DP-1", "2560/600x1080/340+0+0", "none"}), 0);
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "DP-2", "1280/300x1024/240+2560+0", "none"}), 0);
    ::unsetenv("LUMORA_SIM_SCREENS");
    ::unsetenv("LUMORA_DESKTOP_BACKENDS");
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
    // run() leaves the emulation out of the programs it starts; this one reads the desk's connectors.
    const char* emulation = std::getenv("LD_PRELOAD");
    ASSERT_NE(emulation, nullptr);
    std::string output;
    EXPECT_EQ(server.run({"env", std::string("LD_PRELOAD=") + emulation, LUMORA_VEYRA_HOST, "capture",
                          "--frames", "1"},
                         &output),
              0)
        << output;
    EXPECT_NE(output.find("display #71: 1 frames of 2560x1080"), std::string::npos) << output;
    EXPECT_NE(output.find("display #72: 1 frames of 1280x1024"), std::string::npos) << output;
    EXPECT_NE(output.find("\"count\":2,\"displays\":[71,72]"), std::string::npos) << output;
}

}  // namespace
}  // namespace lumora::app
