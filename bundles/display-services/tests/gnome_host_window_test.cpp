// The glasses' host's window under GNOME Shell on Wayland (gnome-shell --headless, two 1920x1080 virtual
// monitors side by side, buses, settings and data folder of the test's own) with our extension from the
// build tree: a host of the bundle that is not ours, with a Qt window of its own, puts its window on the
// second monitor and in full screen through the bundle's C functions, and back on the first out of full
// screen. Every place and state is read back from the Shell.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lumora/gnome_shell_test_session.h"
#include "lumora/platform/dbus/session_bus_connection.h"

namespace lumora::displayservices {
namespace {

using lumora::testing::GnomeShellTestSession;
using Frame = GnomeShellTestSession::Frame;

constexpr const char* kTitle = "glasses-host";

std::string text(const std::optional<Frame>& frame) {
    if (!frame) return "none";
    char line[96];
    std::snprintf(line, sizeof line, "%gx%g+%g+%g", frame->width, frame->height, frame->x, frame->y);
    return line;
}

class HostWindowOnGnome : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GnomeShellTestSession::available()) GTEST_SKIP() << "gnome-shell is not installed (scripts/setup)";
        const char* extension = std::getenv("LUMORA_SHELL_EXTENSION");
        ASSERT_TRUE(extension && std::getenv("LUMORA_WINDOW_HOST") && std::getenv("LUMORA_MAC_SERVICE"));
        session = std::make_unique<GnomeShellTestSession>(extension, GnomeShellTestSession::Extension::enabled,
                                                          std::chrono::seconds(150));
        ASSERT_TRUE(session->ready()) << "GNOME Shell did not start: " << session->shellLog();
    }
    void TearDown() override {
        if (host > 0) session->end(host);
        session.reset();
    }

    // The Shell's word on the host's window: its monitor and whether it is in full screen.
    std::string state() const {
        return session
            ->eval("(() => { const w = global.get_window_actors().map(a => a.get_meta_window())"
                   ".find(w => w && w.get_title() === '" + std::string(kTitle) +
                   "'); return w ? [w.get_monitor(), w.is_fullscreen()] : null; })()")
            .value_or("?");
    }
    // Runs the host's next step and waits until it said it ran.
    void step(int number) {
        ASSERT_EQ(::kill(host, SIGUSR1), 0);
        const std::string done = "step " + std::to_string(number) + " ";
        ASSERT_TRUE(GnomeShellTestSession::waitFor([&] { return session->readLog("host.log").find(done) != std::string::npos; }))
            << session->readLog("host.log");
    }
    ::testing::AssertionResult becomes(const std::string& expected, const Frame& frame) {
        if (GnomeShellTestSession::waitFor([&] { return state() == expected && session->windowFrame(kTitle) == frame; },
                                           std::chrono::seconds(10))) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the Shell has the window at " << text(session->windowFrame(kTitle))
                                             << " with [monitor, full screen] " << state() << ", not "
                                             << text(frame) << " with " << expected;
    }

    std::unique_ptr<GnomeShellTestSession> session;
    pid_t host = -1;
};

TEST_F(HostWindowOnGnome, AHostOfItsOwnPutsItsWindowOnTheSecondMonitorInFullScreenAndBack) {
    host = session->start({std::getenv("LUMORA_WINDOW_HOST"), std::getenv("LUMORA_MAC_SERVICE"), "check", "move:1",
                           "fullscreen:1", "move:0"},
                          "host.log", {{"QT_QPA_PLATFORM", "wayland"}});
    ASSERT_GT(host, 0);
    // Its window is shown and its relay holds the name the extension answers.
    ASSERT_TRUE(GnomeShellTestSession::waitFor([&] {
        return session->windowFrame(kTitle).has_value() &&
               platform::busNameOwner(*session->connection(), "com.kavo.LumoraCenter.VeyraHost").has_value();
    })) << session->readLog("host.log");
    const auto first = session->windowFrame(kTitle);
    ASSERT_EQ(state(), "[0,false]") << "the Shell shows a new window on its primary monitor";

    // No glasses' screen among GNOME's: the window stays where it is.
    step(1);
    EXPECT_NE(session->readLog("host.log").find("check -1 done"), std::string::npos) << session->readLog("host.log");
    EXPECT_EQ(session->windowFrame(kTitle), first);

    // The second monitor's whole frame (it has no top bar), then full screen there.
    step(2);
    ASSERT_TRUE(becomes("[1,false]", {1920, 0, 1920, 1080}));
    std::printf("GNOME Shell, host window moved to the second monitor: %s, %s\n",
                text(session->windowFrame(kTitle)).c_str(), state().c_str());
    step(3);
    ASSERT_TRUE(becomes("[1,true]", {1920, 0, 1920, 1080}));
    std::printf("GNOME Shell, host window in full screen: %s, %s\n", text(session->windowFrame(kTitle)).c_str(),
                state().c_str());

    // Back to the first: out of full screen now, into the first monitor's work area (below the top bar)
    // a second later.
    step(4);
    const auto area = session->eval(
        "(() => { const a = global.workspace_manager.get_active_workspace().get_work_area_for_monitor(0);"
        " return [a.x, a.y, a.width, a.height]; })()");
    Frame work;
    ASSERT_TRUE(area && std::sscanf(area->c_str(), "[%lf,%lf,%lf,%lf]", &work.x, &work.y, &work.width,
                                    &work.height) == 4);
    EXPECT_TRUE(becomes("[0,false]", work));
    std::printf("GNOME Shell, host window back on the first monitor: %s, %s\n",
                text(session->windowFrame(kTitle)).c_str(), state().c_str());
}

}  // namespace
}  // namespace lumora::displayservices
