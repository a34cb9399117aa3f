// The desktop's services of a running program under a real GNOME Shell of the test's own
// (lumora/gnome_shell_test_session.h) with our extension installed but not enabled: enabled through the
// Shell's Extensions interface, the Shell's word reaches the open services, which build the window
// control and the pointer on the extension, and a user's drag of another program's window (the tests'
// small Qt client, dragged through the Shell's remote input) is told and the window placed through
// them, read back from the Shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lumora/gnome_shell_test_session.h"
#include "lumora/mutter_remote_input.h"
#include "lumora/platform/desktop/desktop_services.h"
#include "lumora/platform/desktop_capabilities.h"
#include "lumora/platform/gnome/gnome_shell_windows.h"
#include "lumora/platform/pointer_event_source.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/window_control.h"

namespace lumora::platform {
namespace {

using testing::GnomeShellTestSession;

// The one Shell of this program, made before the process's bus connection (which the services open on
// its bus) and so ended after it, at the exit.
GnomeShellTestSession& shell() {
    const char* folder = std::getenv("LUMORA_SHELL_EXTENSION");
    static GnomeShellTestSession session(folder ? folder : "", GnomeShellTestSession::Extension::installed);
    return session;
}

TEST(GnomeShellExtensionEnabled, TheRunningServicesMoveWindowsThroughTheExtensionOnceTheShellEnablesIt) {
    if (!GnomeShellTestSession::available()) GTEST_SKIP() << "gnome-shell is not installed (scripts/setup)";
    auto& session = shell();
    ASSERT_TRUE(session.ready()) << session.shellLog();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session.busAddress().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", session.runtimeFolder().c_str(), 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    ::unsetenv("LUMORA_DESKTOP_BACKENDS");

    DesktopOpenRequest request;
    request.facts = readDesktopFacts([](const char* name) { return std::getenv(name); }, "wayland", false);
    request.services = {DesktopService::pointer, DesktopService::windowControl};
    const auto queue = std::make_shared<ManualQueue>();
    request.queue = queue;
    auto services = DesktopServices::open(std::move(request));
    const auto windowControl = [&] { return services->choice()[DesktopService::windowControl]; };
    EXPECT_EQ(windowControl().backend, DesktopBackend::none);
    EXPECT_NE(windowControl().reason.find("is installed but not enabled"), std::string::npos)
        << windowControl().reason;
    const auto before = desktopCapabilities();
    EXPECT_FALSE(before.movesOtherWindows);
    ASSERT_TRUE(before.enableWindowMoves);
    EXPECT_FALSE(std::dynamic_pointer_cast<GnomeShellWindows>(systemWindowControl()));
    int told = 0;
    const auto hold = whenDesktopCapabilitiesChange([&told] { ++told; });

    // As the Multi Frame tab asks it; the services hear the Shell's answer on their queue.
    std::string why;
    ASSERT_TRUE(before.enableWindowMoves(&why)) << why;
    ASSERT_TRUE(GnomeShellTestSession::waitFor([&] {
        queue->runUntilIdle();
        return windowControl().backend != DesktopBackend::none;
    })) << "the services did not hear the Shell enable the extension: " << windowControl().reason;
    EXPECT_EQ(windowControl().backend, DesktopBackend::gnomeShell) << windowControl().reason;
    EXPECT_EQ(services->choice()[DesktopService::pointer].backend, DesktopBackend::gnomeShell);
    EXPECT_EQ(told, 1);
    const auto after = desktopCapabilities();
    EXPECT_TRUE(after.movesOtherWindows) << after.whyNoWindowMoves;
    EXPECT_FALSE(after.enableWindowMoves);
    const auto windows = std::dynamic_pointer_cast<GnomeShellWindows>(systemWindowControl());
    ASSERT_TRUE(windows) << "the process's window control is not the Shell's";
    EXPECT_EQ(std::dynamic_pointer_cast<GnomeShellWindows>(systemPointerEventSource()), windows);

    // A user's drag of another program's window, told through the process's pointer source.
    std::vector<PointerEventType> events;
    const auto token = systemPointerEventSource()->addGlobalMonitor(
        pointerEventMaskBit(PointerEventType::leftMouseDown) | pointerEventMaskBit(PointerEventType::leftMouseUp),
        [&events](const PointerEvent& event) { events.push_back(event.type); });
    ASSERT_TRUE(token);
    ASSERT_TRUE(session.startPipeWire());
    testing::MutterRemoteInput input(session.connection(), "Meta-0");
    ASSERT_TRUE(input.ready()) << input.error();
    input.primeButtons(3800, 1000, [&](double x, double y) { return session.pointerReaches(x, y); });
    const pid_t client = session.start({std::getenv("LUMORA_SHELL_TEST_WINDOW"), "snap-target", "640", "400"},
                                       "client.log", {{"QT_QPA_PLATFORM", "wayland"}});
    ASSERT_GT(client, 0);
    ASSERT_TRUE(GnomeShellTestSession::waitFor([&] { return session.windowFrame("snap-target").has_value(); }))
        << session.readLog("client.log");
    const auto frame = *session.windowFrame("snap-target");
    double x = frame.x + frame.width / 2, y = frame.y + 12;
    ASSERT_TRUE(session.pointerOnWindow(x, y, "snap-target", [&](double px, double py) { input.moveTo(px, py); }));
    input.button(true);
    // The Shell's move starts once the client asks for it on the press; the pointer moves on from there.
    ASSERT_TRUE(GnomeShellTestSession::waitFor([&] {
        queue->runUntilIdle();
        return !events.empty();
    })) << "the press was not told";
    for (int step = 0; step < 6; ++step) input.moveTo(x += 10, y += 7);
    input.button(false);
    ASSERT_TRUE(GnomeShellTestSession::waitFor([&] {
        queue->runUntilIdle();
        return events.size() >= 2;
    })) << "the drag was not told";
    EXPECT_EQ(events, (std::vector<PointerEventType>{PointerEventType::leftMouseDown, PointerEventType::leftMouseUp}));

    // Snapped where a frame would put it, the second monitor's bottom half, through the process's window
    // control; the Shell has it there.
    const auto control = systemWindowControl();
    const auto front = control->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, client);
    const auto window = control->frontWindow(client);
    ASSERT_TRUE(window);
    const GnomeShellTestSession::Frame half{1920, 540, 1920, 540};
    EXPECT_TRUE(control->setFrame(*window, {half.x, half.y}, {half.width, half.height}));
    const auto placed = session.windowFrame("snap-target");
    ASSERT_TRUE(placed);
    EXPECT_TRUE(*placed == half) << "the Shell has it at " << placed->width << "x" << placed->height << "+"
                                 << placed->x << "+" << placed->y;
    systemPointerEventSource()->removeMonitor(*token);
    session.end(client);
    services->shutDown();
}

}  // namespace
}  // namespace lumora::platform
