// The brightness keys on a real X server of the test's own (Xvfb, xdotool through XTest), with the
// program's object graph in real mode on the emulated monitors of
// platform/tests/emulated/machines/desk.json: KR32U on bus 5 (display 71, 3840x2160 at 0,0), NK27QG
// on bus 6 (display 72, 2560x1440 beside it). Run under emulated-machine.
#include <X11/XF86keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "emulated_machine.h"
#include "lumora/app/lumora_center_app.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/linux/x11_input.h"
#include "lumora/platform/run_loop_queue.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/x_test_server.h"
#include "test_support.h"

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
        if (connection) connection->close();
        if (previousQueue) platform::setMainQueue(previousQueue);
    }

    // Runs the tap's queue until a brightness step waits on its queue (a guard of 20 s fails a lost
    // key instead of hanging), then the step.
    bool runUntilAStepWasAsked() {
        bool timedOut = false;
        tapQueue->postAfter(std::chrono::seconds(20), [&] {
            timedOut = true;
            tapQueue->quit();
        });
        checkForAStep();
        tapQueue->run();
        brightnessQueue->runUntilIdle();
        queue->runUntilIdle();
        return !timedOut;
    }

    lumora::testing::XTestServer server{"6400x2160x24"};
    std::shared_ptr<platform::X11Connection> connection;
    std::shared_ptr<platform::DispatchQueue> previousQueue;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::ManualQueue> brightnessQueue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::RunLoopQueue> tapQueue = std::make_shared<platform::RunLoopQueue>();

private:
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
        std::optional<platform::DisplayBounds> bounds;
        for (const auto& display : platform::displayRegistry()->onlineDisplays()) {
            if (display.displayId == step.display) bounds = display.bounds;
        }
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

}  // namespace
}  // namespace lumora::app
