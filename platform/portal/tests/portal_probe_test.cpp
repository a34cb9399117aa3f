// The desktop services of a Wayland session whose portal frontend is stopped (SIGSTOP): opening them
// does not wait for it, and a capture asked before its answer waits for that answer and then uses it.
// Its own program: the process's one session-bus connection is this test's bus.
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>
#include <stdlib.h>

#include <thread>

#include "lumora/platform/desktop/desktop_services.h"
#include "lumora/platform/screen_capture.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/system_log.h"
#include "lumora/portal_test_bus.h"

namespace lumora::platform {
namespace {

using testing::PortalTestBus;

std::uint32_t frontendProcess(const PortalTestBus& bus) {
    auto connection = bus.clientConnection();
    auto daemon = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::uint32_t pid = 0;
    daemon->callMethod("GetConnectionUnixProcessID")
        .onInterface("org.freedesktop.DBus")
        .withArguments(std::string("org.freedesktop.portal.Desktop"))
        .storeResultsTo(pid);
    return pid;
}

std::unique_ptr<DesktopServices> openCapture(MemorySystemLog& log) {
    DesktopOpenRequest request;
    request.facts = readDesktopFacts([](const char* name) { return std::getenv(name); }, "wayland", false);
    request.services = {DesktopService::capture, DesktopService::keys};
    request.queue = std::make_shared<ManualQueue>();
    request.log = &log;
    return DesktopServices::open(std::move(request));
}

TEST(PortalProbeTest, AStoppedFrontendHoldsNoOpeningAndCaptureWaitsForItsAnswer) {
    if (!PortalTestBus::available()) GTEST_SKIP() << "xdg-desktop-portal is not installed";
    // Made before the process's bus connection and so ended after it, at the exit: a bus that went
    // away under the connection's reader would end the program.
    static PortalTestBus bus(PortalTestBus::Options{true, true, true, false});
    ASSERT_TRUE(bus.ready()) << bus.log("portal.log");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "lumoratest", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("LUMORA_SIM_SCREENS");
    ::unsetenv("LUMORA_DESKTOP_BACKENDS");
    const auto frontend = static_cast<pid_t>(frontendProcess(bus));
    ASSERT_GT(frontend, 0);
    ASSERT_EQ(::kill(frontend, SIGSTOP), 0);
    MemorySystemLog log;

    // A frontend that never answers: the opening returns all the same, and the capture's wait for it
    // ends with the probe's own time-out.
    {
        auto services = openCapture(log);
        EXPECT_EQ(services->choice()[DesktopService::capture].backend, DesktopBackend::portal);
        const auto content = processScreenCapture()->fetchContent();
        ASSERT_TRUE(content.error);
        EXPECT_EQ(*content.error, kWaylandCaptureUnavailable);
        services->shutDown();
    }

    // Opened while the frontend cannot answer; the capture asked then waits for its answer and takes the
    // portal once it came.
    auto services = openCapture(log);
    EXPECT_EQ(services->choice()[DesktopService::capture].backend, DesktopBackend::portal);
    EXPECT_EQ(bus.backend().state().choosersShown, 0);
    std::thread wake([frontend] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(frontend, SIGCONT);
    });
    const auto content = processScreenCapture()->fetchContent();
    wake.join();
    EXPECT_EQ(bus.backend().state().choosersShown, 1) << content.error.value_or("");
    services->shutDown();
}

}  // namespace
}  // namespace lumora::platform
