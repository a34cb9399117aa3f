// The glasses' host's window under KWin on Wayland (kwin_wayland --virtual, two 1280x800 outputs side by
// side, a bus and runtime folder of the test's own) with our KWin script from the build tree: a host of
// the bundle that is not ours, with a Qt window of its own, puts its window on the second output and in
// full screen through the bundle's C functions, and back on the first out of full screen. Every place
// and state is read back from KWin.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "lumora/kwin_test_session.h"
#include "lumora/platform/dbus/session_bus_connection.h"
#include "lumora/platform/kde/kde_output_devices.h"

namespace lumora::displayservices {
namespace {

using lumora::testing::KWinTestSession;
using Frame = KWinTestSession::Frame;

constexpr const char* kTitle = "glasses-host";
constexpr double kWidth = KWinTestSession::kOutputWidth;
constexpr double kHeight = KWinTestSession::kOutputHeight;

std::string text(const std::optional<Frame>& frame) {
    if (!frame) return "none";
    char line[96];
    std::snprintf(line, sizeof line, "%gx%g+%g+%g", frame->width, frame->height, frame->x, frame->y);
    return line;
}

class HostWindowOnKWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KWinTestSession::available()) GTEST_SKIP() << "kwin_wayland is not installed (scripts/setup --kde)";
        ASSERT_TRUE(std::getenv("LUMORA_WINDOW_HOST") && std::getenv("LUMORA_MAC_SERVICE"));
        session = std::make_unique<KWinTestSession>(std::chrono::seconds(100));
        ASSERT_TRUE(session->ready()) << "KWin did not start; see " << session->kwinLog();
    }
    void TearDown() override {
        if (host > 0) session->end(host);
        session.reset();
    }

    std::string hostLog() const {
        std::ifstream file(session->runtimeFolder() / "host.log");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // Runs the host's next step and waits until it said it ran.
    void step(int number) {
        ASSERT_EQ(::kill(host, SIGUSR1), 0);
        const std::string done = "step " + std::to_string(number) + " ";
        ASSERT_TRUE(KWinTestSession::waitFor([&] { return hostLog().find(done) != std::string::npos; })) << hostLog();
    }
    ::testing::AssertionResult becomes(bool fullScreen, const Frame& frame) {
        if (KWinTestSession::waitFor([&] {
                return session->windowFullScreen(id) == fullScreen && session->windowFrame(id) == frame;
            }, std::chrono::seconds(10))) {
            return ::testing::AssertionSuccess();
        }
        const auto full = session->windowFullScreen(id);
        return ::testing::AssertionFailure() << "KWin has the window at " << text(session->windowFrame(id))
                                             << (full ? (*full ? " in full screen" : " not in full screen") : "")
                                             << ", not at " << text(frame)
                                             << (fullScreen ? " in full screen" : " out of full screen") << "\n"
                                             << hostLog();
    }
    std::string said(const char* what) {
        const auto full = session->windowFullScreen(id);
        return std::string("KWin, host window ") + what + ": " + text(session->windowFrame(id)) +
               (full && *full ? ", full screen" : ", not full screen");
    }

    std::unique_ptr<KWinTestSession> session;
    pid_t host = -1;
    std::string id;
};

TEST_F(HostWindowOnKWin, AHostOfItsOwnPutsItsWindowOnTheSecondOutputInFullScreenAndBack) {
    host = session->start({std::getenv("LUMORA_WINDOW_HOST"), std::getenv("LUMORA_MAC_SERVICE"), "check", "move:1",
                           "fullscreen:1", "move:0"},
                          "host.log");
    ASSERT_GT(host, 0);
    // Its window is shown and its relay holds the name our script answers.
    ASSERT_TRUE(KWinTestSession::waitFor([&] {
        if (id.empty()) id = session->windowIdOf(kTitle).value_or("");
        return !id.empty() && platform::busNameOwner(*session->connection(), "com.kavo.LumoraCenter.VeyraHost");
    })) << hostLog();
    const auto first = session->windowFrame(id);
    ASSERT_TRUE(first);
    ASSERT_EQ(session->windowFullScreen(id), false);
    std::printf("KWin, host window at its start: %s\n", text(first).c_str());

    // No glasses' screen among KWin's: the window stays where it is.
    step(1);
    EXPECT_NE(hostLog().find("check -1 done"), std::string::npos) << hostLog();
    EXPECT_EQ(session->windowFrame(id), first);

    // The second output's whole frame (no panel takes any of it), then full screen there.
    step(2);
    ASSERT_TRUE(becomes(false, {kWidth, 0, kWidth, kHeight}));
    std::printf("%s\n", said("moved to the second output").c_str());
    step(3);
    ASSERT_TRUE(becomes(true, {kWidth, 0, kWidth, kHeight}));
    std::printf("%s\n", said("in full screen").c_str());

    // Back to the first: out of full screen now, onto the first output a second later.
    step(4);
    EXPECT_TRUE(becomes(false, {0, 0, kWidth, kHeight}));
    std::printf("%s\n", said("back on the first output").c_str());
}

// KWin's primary output right of the other, so KWin's (0,0) is on the second output: the host numbers
// its screens from the main display, and the window still lands on the output of the screen asked for.
TEST_F(HostWindowOnKWin, WithKWinsPrimaryOnTheRightTheWindowGoesToTheScreenOfTheHostsNumber) {
    {
        std::string why;
        auto outputs = platform::KdeOutputDevices::connect(
            (session->runtimeFolder() / KWinTestSession::kWaylandSocket).string(), &why);
        ASSERT_TRUE(outputs) << why;
        ASSERT_EQ(outputs->place({{"Virtual-0", {int(kWidth), 0}}, {"Virtual-1", {0, 0}}}), "");
    }
    host = session->start(
        {std::getenv("LUMORA_WINDOW_HOST"), std::getenv("LUMORA_MAC_SERVICE"), "move:1", "move:0"},
        "host.log");
    ASSERT_GT(host, 0);
    ASSERT_TRUE(KWinTestSession::waitFor([&] {
        if (id.empty()) id = session->windowIdOf(kTitle).value_or("");
        return !id.empty() &&
               platform::busNameOwner(*session->connection(), "com.kavo.LumoraCenter.VeyraHost");
    })) << hostLog();
    // Screen 1 is the other output, left of the primary at KWin's (0,0); screen 0 the primary.
    step(1);
    EXPECT_TRUE(becomes(false, {0, 0, kWidth, kHeight}));
    step(2);
    EXPECT_TRUE(becomes(false, {kWidth, 0, kWidth, kHeight}));
    std::printf("%s\n", said("back on the primary output").c_str());
}

}  // namespace
}  // namespace lumora::displayservices
