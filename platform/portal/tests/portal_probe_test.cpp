// The desktop services of a Wayland session whose portal frontend is stopped (SIGSTOP): opening them
// does not wait for it, and a capture asked before its answer waits for that answer and then uses it;
// the keys and the desktop's shortcuts are chosen and opened on the queue once it answered, with a live,
// a stopped and no frontend.
// Its own program: the process's one session-bus connection is this test's bus.
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>
#include <stdlib.h>

#include <sys/wait.h>

#include <thread>

#include "lumora/platform/desktop/desktop_services.h"
#include "lumora/platform/desktop_capabilities.h"
#include "lumora/platform/desktop_shortcuts.h"
#include "lumora/platform/global_shortcuts.h"
#include "lumora/platform/gnome/gnome_custom_shortcuts.h"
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

// The one bus of this program, made before the process's bus connection and so ended after it, at the
// exit: a bus that went away under the connection's reader would end the program.
PortalTestBus& testBus() {
    static PortalTestBus bus(PortalTestBus::Options{true, true, true, false});
    return bus;
}

void useTestBus(const PortalTestBus& bus) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "lumoratest", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("LUMORA_SIM_SCREENS");
    ::unsetenv("LUMORA_DESKTOP_BACKENDS");
}

TEST(PortalProbeTest, AStoppedFrontendHoldsNoOpeningAndCaptureWaitsForItsAnswer) {
    if (!PortalTestBus::available()) GTEST_SKIP() << "xdg-desktop-portal is not installed";
    auto& bus = testBus();
    ASSERT_TRUE(bus.ready()) << bus.log("portal.log");
    useTestBus(bus);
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

// GNOME on Wayland, started from the menu entry: its custom shortcuts would serve the hotkey where the
// portal binds none, and its GlobalShortcuts portal binds it where the frontend answers. The opening
// chooses neither while the answer is pending; the answer is taken on the queue, once.
TEST(PortalProbeTest, TheKeysAndTheDesktopsShortcutsAreChosenOnTheQueueOnceTheFrontendAnswered) {
    if (!PortalTestBus::available()) GTEST_SKIP() << "xdg-desktop-portal is not installed";
    auto& bus = testBus();
    ASSERT_TRUE(bus.ready()) << bus.log("portal.log");
    useTestBus(bus);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    const auto frontend = static_cast<pid_t>(frontendProcess(bus));
    ASSERT_GT(frontend, 0);
    int capabilityChanges = 0;
    const auto counted = whenDesktopCapabilitiesChange([&capabilityChanges] { ++capabilityChanges; });

    enum class Frontend { live, stopped, none };
    struct Case {
        const char* name;
        Frontend frontend;
        DesktopBackend keysBefore, shortcutsBefore, keysAfter, shortcutsAfter;
        std::size_t answers;  // tasks the answer posts to the queue
    };
    // No portal last: its frontend is ended.
    const Case cases[] = {
        {"live", Frontend::live, DesktopBackend::none, DesktopBackend::none, DesktopBackend::portal,
         DesktopBackend::none, 1},
        {"stopped: its calls time out", Frontend::stopped, DesktopBackend::none, DesktopBackend::none,
         DesktopBackend::none, DesktopBackend::gnome, 1},
        {"none", Frontend::none, DesktopBackend::none, DesktopBackend::gnome, DesktopBackend::none,
         DesktopBackend::gnome, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.frontend == Frontend::stopped) {
            ASSERT_EQ(::kill(frontend, SIGSTOP), 0);
        }
        if (c.frontend == Frontend::none) {
            ASSERT_EQ(::kill(frontend, SIGKILL), 0);
            ::waitpid(frontend, nullptr, 0);
            auto connection = bus.clientConnection();
            auto daemon = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
            bool owned = true;
            for (int i = 0; i < 1000 && owned; ++i) {
                daemon->callMethod("NameHasOwner")
                    .onInterface("org.freedesktop.DBus")
                    .withArguments(std::string("org.freedesktop.portal.Desktop"))
                    .storeResultsTo(owned);
                if (owned) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_FALSE(owned);
        }
        MemorySystemLog log;
        DesktopOpenRequest request;
        request.facts = readDesktopFacts([](const char* name) { return std::getenv(name); }, "wayland", false);
        request.facts.appId = kProgramAppId;
        request.services = {DesktopService::keys, DesktopService::desktopShortcuts};
        auto queue = std::make_shared<ManualQueue>();
        request.queue = queue;
        request.log = &log;
        capabilityChanges = 0;
        auto services = DesktopServices::open(std::move(request));
        EXPECT_EQ(capabilityChanges, 1);
        EXPECT_EQ(services->choice()[DesktopService::keys].backend, c.keysBefore);
        EXPECT_EQ(services->choice()[DesktopService::desktopShortcuts].backend, c.shortcutsBefore);
        if (c.answers > 0) {
            EXPECT_EQ(services->choice()[DesktopService::keys].reason, kPortalNotAnsweredYet);
            EXPECT_EQ(services->choice()[DesktopService::desktopShortcuts].reason, kPortalNotAnsweredYet);
            EXPECT_FALSE(std::dynamic_pointer_cast<GnomeCustomShortcuts>(systemDesktopShortcuts()));
            EXPECT_FALSE(desktopCapabilities().bindsGlobalShortcuts);
            EXPECT_FALSE(desktopCapabilities().addsDesktopShortcuts);
            // Bounded only against a hang: a stopped frontend's calls end after their 5 s.
            for (int i = 0; i < 1500 && queue->pendingCount() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(queue->runUntilIdle(), c.answers);
        EXPECT_EQ(capabilityChanges, c.answers > 0 ? 2 : 1);
        for (const auto service : {DesktopService::keys, DesktopService::desktopShortcuts})
            EXPECT_NE(services->choice()[service].reason, kPortalNotAnsweredYet) << desktopServiceName(service);
        EXPECT_EQ(services->choice()[DesktopService::keys].backend, c.keysAfter);
        EXPECT_EQ(services->choice()[DesktopService::desktopShortcuts].backend, c.shortcutsAfter);
        EXPECT_EQ(desktopCapabilities().bindsGlobalShortcuts, c.keysAfter == DesktopBackend::portal);
        EXPECT_EQ(desktopCapabilities().addsDesktopShortcuts, c.shortcutsAfter == DesktopBackend::gnome);
        EXPECT_EQ(systemGlobalShortcuts() != nullptr, c.keysAfter == DesktopBackend::portal);
        EXPECT_EQ(std::dynamic_pointer_cast<GnomeCustomShortcuts>(systemDesktopShortcuts()) != nullptr,
                  c.shortcutsAfter == DesktopBackend::gnome);
        services->shutDown();
        if (c.frontend == Frontend::stopped) {
            ASSERT_EQ(::kill(frontend, SIGCONT), 0);
        }
    }
}

}  // namespace
}  // namespace lumora::platform
