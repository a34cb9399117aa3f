// The application on a machine where no monitor of the maker answers over DDC/CI
// (platform/tests/emulated/machines/unreachable.json): KR32U on bus 5 (display 71) whose /dev/i2c-5
// this user may not open, NK27QG on bus 6 (display 72) without DDC/CI, and the maker's dial on
// /dev/hidraw4. Run under emulated-machine, which loads the emulation into this process and the
// programs it starts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "lumora/app/lumora_center_app.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_media_key_tap.h"
#include "lumora/platform/user_defaults.h"
#include "test_support.h"

namespace lumora::app {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr const char* kDeniedReason = "/dev/i2c-5 cannot be opened: permission denied";
constexpr const char* kSilentReason = "no answer over DDC/CI on /dev/i2c-6";

bool underEmulation() { return std::getenv("LUMORA_EMULATED_SYSFS") != nullptr; }

// What a command prints on both outputs, and its exit status.
std::pair<std::string, int> runCommand(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {"", -1};
    std::string output;
    char buffer[512];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int status = ::pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class UnreachableMachine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!underEmulation()) GTEST_SKIP() << "not running under emulated-machine";
    }
};

// What the window says on this machine is a row of startup_reach_test.cpp.

TEST_F(UnreachableMachine, DetectPrintsEveryDisplayWithItsReasonAndFails) {
    const auto [output, status] = runCommand(std::string("LUMORA_COUNTING_CLOCK=1 '") + LUMORA_DDC_PROGRAM + "' detect");
    EXPECT_EQ(status, 1) << output;
    EXPECT_THAT(output, AllOf(HasSubstr("Unreachable display"), HasSubstr("/dev/i2c-5"),
                              HasSubstr(kDeniedReason), HasSubstr(kSilentReason), HasSubstr("card0-DP-2")));
    EXPECT_THAT(output, HasSubstr("no display can be driven over DDC/CI"));
}

// The fallback to simulated monitors keeps the real HID service: the dial plugged in is reported to
// the calibration plug-in, and its key reaches it.
TEST_F(UnreachableMachine, ARealDialServesBesideSimulatedMonitors) {
    auto queue = std::make_shared<platform::ManualQueue>();
    const auto previousQueue = platform::mainQueuePtr();
    platform::setMainQueue(queue);

    platform::ManualClock waits;
    const auto detected = sdk::detectDisplays(*platform::displayRegistry(), waits);
    ASSERT_EQ(detected.size(), 2u);
    EXPECT_EQ(detected[0].reach, sdk::DisplayReach::busDenied);
    EXPECT_EQ(detected[1].reach, sdk::DisplayReach::noAnswer);
    std::string reason;
    ASSERT_TRUE(fallBackToSimulatedDisplays(&reason));
    EXPECT_EQ(reason, "no DDC/CI monitor reachable");

    auto brightnessQueue = std::make_shared<platform::ManualQueue>();
    auto service = std::make_shared<platform::SimulatedMediaKeyTapService>();
    LocalNotificationCenter centre;
    MediaKeyEventTapManager tap{service, nullptr, nullptr};
    platform::MemoryUserDefaults defaults;
    auto logger = std::make_shared<testing::RecordingLogger>();
    platform::TemporaryFolder data;
    auto app = testing::startApp({queue, brightnessQueue, &tap, &defaults, &centre, logger, data.path()},
                                 LUMORA_FRAMEWORKS_DIR);
    testing::runUntilTheFindersReported(*queue, *app);
    app->registerHostCallbacks();
    // As the window does for the monitor it shows: the calibration plug-in then asks for its dial.
    ASSERT_FALSE(app->devicesList()->deviceList.get().empty());
    for (const auto& plugin : app->pluginManager()->functionPlugins()) {
        plugin->getFeatures(app->devicesList()->deviceList.get().front());
    }
    // The hidraw service reads on its own thread and posts what it finds to the main queue.
    const auto heard = [&](const std::string& what) {
        for (const auto& message : logger->messages()) {
            if (message.find("ChromasetPlugin") != std::string::npos &&
                message.find(what) != std::string::npos)
                return true;
        }
        return false;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(heard("receive type: add, device: Kavo Dial (emulated)") && heard("data: ")) &&
           std::chrono::steady_clock::now() < limit) {
        queue->runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(heard("receive type: add, device: Kavo Dial (emulated)"))
        << ::testing::PrintToString(logger->messages());
    EXPECT_TRUE(heard("data: ")) << "the dial's key reaches the plug-in";

    app.reset();
    queue->runUntilIdle();
    platform::setMainQueue(previousQueue);
}

}  // namespace
}  // namespace lumora::app
