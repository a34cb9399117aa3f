// The session bus going away under a running program (a logout, the bus restarted): the application and
// the glasses' host each say so once and go on without it, a later start without a bus still starts,
// and a quit still ends each with 0. Every run has a bus of its own, ended by the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lumora/testing/private_session.h"

namespace {

using namespace std::chrono_literals;
using lumora::testing::PrivateSession;
using lumora::testing::waitUntil;

// Generous bounds for a loaded machine: they end a hang, they time nothing.
constexpr auto kStartBound = 120s;
constexpr auto kStepBound = 60s;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Ends `pid` with SIGTERM, as a logout's quit does; its exit status, or 128 + the signal that ended it,
// or -1 when it had already ended (reaped here) or is still running at the bound.
int quit(PrivateSession& session, pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != 0) return -1;
    ::kill(pid, SIGTERM);
    if (!waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, kStepBound, 20ms)) return -1;
    session.children().forget(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether the process still runs (not reaped, not a zombie).
bool running(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

class BusLoss : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.made());
        ASSERT_TRUE(session_.startBus({}, 30s)) << session_.readLog("bus.log");
        // A connection that reads nothing, so that the bus's end leaves it unread: its unique name
        // stands for the application the host watches.
        peer_ = sdbus::createSessionBusConnectionWithAddress(session_.address());
    }

    bool hasOwner(const std::string& name) {
        try {
            auto proxy = sdbus::createProxy(*peer_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
            bool has = false;
            proxy->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(has);
            return has;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    // As a logout or a crash of the bus would: at once, without a word to its clients.
    void killBus() {
        ASSERT_GT(session_.busProcess(), 0);
        ASSERT_EQ(::kill(session_.busProcess(), SIGKILL), 0);
        int status = 0;
        ::waitpid(session_.busProcess(), &status, 0);
        session_.children().forget(session_.busProcess());
    }

    PrivateSession::Environment environment() const {
        return {{"DBUS_SESSION_BUS_ADDRESS", session_.address()},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"LUMORA_DATA_DIR", (session_.folder() / "data").string()},
                {"XDG_CONFIG_HOME", (session_.folder() / "config").string()}};
    }

    bool logHolds(const std::string& log, const std::string& text, std::chrono::seconds bound = kStepBound) {
        return waitUntil([&] { return session_.readLog(log).find(text) != std::string::npos; }, bound, 20ms);
    }

    PrivateSession session_{"/tmp/lumora-bus-loss-XXXXXX", SIGKILL};
    std::unique_ptr<sdbus::IConnection> peer_;
};

TEST_F(BusLoss, TheApplicationGoesOnWithoutTheBusAndEndsCleanly) {
    const pid_t app = session_.spawn({LUMORA_CENTER_PROGRAM, "--simulate"}, "app.log", environment());
    ASSERT_GT(app, 0);
    ASSERT_TRUE(logHolds("app.log", "Ready:", kStartBound)) << session_.readLog("app.log");
    ASSERT_TRUE(waitUntil([&] { return hasOwner("com.kavo.LumoraCenter"); }, kStepBound, 20ms))
        << session_.readLog("app.log");

    killBus();
    ASSERT_TRUE(logHolds("app.log", "the session bus is gone")) << session_.readLog("app.log");
    EXPECT_TRUE(running(app)) << session_.readLog("app.log");

    // A later start on the same folder while it runs, with the bus gone: told so, it ends with 0.
    const pid_t second = session_.spawn({LUMORA_CENTER_PROGRAM}, "second.log", environment());
    int secondStatus = 0;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(second, &secondStatus, WNOHANG) == second; }, kStepBound, 20ms))
        << session_.readLog("second.log");
    session_.children().forget(second);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << session_.readLog("second.log");
    EXPECT_NE(session_.readLog("second.log").find("already running"), std::string::npos)
        << session_.readLog("second.log");

    EXPECT_TRUE(running(app)) << session_.readLog("app.log");
    EXPECT_EQ(quit(session_, app), 0) << session_.readLog("app.log");
    EXPECT_EQ(occurrences(session_.readLog("app.log"), "the session bus is gone"), 1u)
        << session_.readLog("app.log");

    // Once it has ended, a start without a bus starts as the first did, and quits with 0.
    const pid_t again = session_.spawn({LUMORA_CENTER_PROGRAM, "--simulate"}, "again.log", environment());
    ASSERT_TRUE(logHolds("again.log", "Ready:", kStartBound)) << session_.readLog("again.log");
    EXPECT_EQ(quit(session_, again), 0) << session_.readLog("again.log");
}

TEST_F(BusLoss, TheGlassesHostGoesOnWithoutTheBusAndEndsCleanly) {
    // The host watches the application by its bus name: here the test's own connection stands for it.
    const std::string application = peer_->getUniqueName();
    PrivateSession::Environment hostEnvironment = environment();
    hostEnvironment.emplace_back("LUMORA_APPLICATION_BUS_NAME", application);
    const pid_t host = session_.spawn({LUMORA_VEYRA_HOST, "-monitor", "2", "--simulate"}, "host.log", hostEnvironment);
    ASSERT_GT(host, 0);
    ASSERT_TRUE(waitUntil([&] { return hasOwner("com.kavo.LumoraCenter.VeyraHost"); }, kStartBound, 20ms))
        << session_.readLog("host.log");

    killBus();
    // Said once the host no longer watches the application over the bus.
    ASSERT_TRUE(logHolds("host.log", "the session bus is gone")) << session_.readLog("host.log");
    EXPECT_TRUE(running(host)) << session_.readLog("host.log");
    EXPECT_EQ(quit(session_, host), 0) << session_.readLog("host.log");
    const std::string said = session_.readLog("host.log");
    EXPECT_EQ(occurrences(said, "the session bus is gone"), 1u) << said;
    EXPECT_EQ(said.find("left the bus"), std::string::npos) << said;

    // A host started without a bus relays nothing, and still starts and quits with 0.
    const pid_t again = session_.spawn({LUMORA_VEYRA_HOST, "-monitor", "2", "--simulate"}, "again.log", hostEnvironment);
    ASSERT_TRUE(logHolds("again.log", "relaying messages", kStartBound)) << session_.readLog("again.log");
    EXPECT_TRUE(running(again));
    EXPECT_EQ(quit(session_, again), 0) << session_.readLog("again.log");
}

}  // namespace
