#pragma once

// A GNOME compositor of a test's own: a session bus of its own (dbus-daemon on a socket in a fresh
// folder, which is also the compositor's XDG_RUNTIME_DIR, so every Wayland socket name in it is free)
// and `mutter --headless --wayland --no-x11` with two 1920x1080 virtual monitors on it. A watchdog
// thread ends the compositor and every process the test registers by their ids when the test overruns
// its time; the fixture ends them all when it goes, and a test process that ends without its clean-up
// takes them along. What the compositor stores (its monitors.xml) stays
// in that folder, so each session starts from the virtual monitors alone.
#include <sdbus-c++/sdbus-c++.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "lumora/testing/private_session.h"

namespace lumora::testing {

class MutterTestSession {
public:
    static constexpr const char* kWaylandSocket = "lumora-test-0";

    static bool available() { return std::system("command -v mutter >/dev/null 2>&1") == 0; }

    explicit MutterTestSession(std::chrono::seconds limit = std::chrono::seconds(40))
        : session_("/tmp/lumora-mutter-XXXXXX", SIGKILL) {
        if (!session_.made()) return;
        session_.children().watch("MutterTestSession", limit);
        if (!session_.startBus(sessionEnvironment({}), std::chrono::seconds(20))) return;
        spawn({"mutter", "--headless", "--wayland", "--no-x11",
               std::string("--wayland-display=") + kWaylandSocket, "--virtual-monitor", "1920x1080",
               "--virtual-monitor", "1920x1080"},
              "mutter.log");
        if (!session_.connect()) return;  // its reader is where the compositor's signals are heard
        ready_ = waitFor([this] { return session_.hasOwner("org.gnome.Mutter.DisplayConfig"); });
    }

    ~MutterTestSession() { session_.end(); }
    MutterTestSession(const MutterTestSession&) = delete;
    MutterTestSession& operator=(const MutterTestSession&) = delete;

    // Whether the compositor's display configuration answers on the bus.
    bool ready() const { return ready_; }
    const std::string& busAddress() const { return session_.address(); }
    const std::filesystem::path& runtimeFolder() const { return session_.folder(); }
    std::filesystem::path mutterLog() const { return session_.folder() / "mutter.log"; }
    // A connection of the test's own to the session's bus.
    std::shared_ptr<sdbus::IConnection> connection() const { return session_.connection(); }

    // Starts a program in the session (its bus, runtime folder and Wayland socket), watched like the
    // compositor; its output goes to `log` in the runtime folder.
    pid_t start(const std::vector<std::string>& argv, const std::string& log,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        return spawn(argv, log, environment);
    }

    // PipeWire and its session manager in the session, for Mutter's screen casts (and the remote input,
    // which places the pointer in a cast's coordinates); true once its socket is there.
    bool startPipeWire() {
        const auto socket = session_.folder() / "pipewire-0";
        if (std::filesystem::exists(socket)) return true;
        spawn({"pipewire"}, "pipewire.log");
        if (!waitFor([&socket] { return std::filesystem::exists(socket); }, std::chrono::seconds(10))) {
            return false;
        }
        spawn({"wireplumber"}, "wireplumber.log");
        return true;
    }

    // Runs a program in the session to its end (at most `timeout`, then it is ended); its exit status,
    // -1 when it did not end by itself. Its output is in `log` in the runtime folder (readLog).
    int run(const std::vector<std::string>& argv, const std::string& log,
            const std::vector<std::pair<std::string, std::string>>& environment = {},
            std::chrono::seconds timeout = std::chrono::seconds(20)) {
        const pid_t pid = spawn(argv, log, environment);
        if (pid < 0) return -1;
        int status = 0;
        const bool ended = waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout);
        session_.children().forget(pid);
        if (!ended) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Ends a program started in the session (SIGTERM, then SIGKILL after 5 s), by its id.
    void end(pid_t pid) { session_.children().end(pid); }
    std::string readLog(const std::string& log) const { return session_.readLog(log); }

    // Waits for `condition` for at most `timeout`, asking every 20 ms (a compositor starting, a
    // signal on its way); true once it holds.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return waitUntil(condition, timeout, std::chrono::milliseconds(20));
    }

private:
    using Environment = PrivateSession::Environment;

    // The session's environment, then `extra`.
    Environment sessionEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) const {
        const auto& folder = session_.folder();
        Environment environment{{"DBUS_SESSION_BUS_ADDRESS", session_.address()},
                                {"XDG_RUNTIME_DIR", folder.string()},
                                {"WAYLAND_DISPLAY", kWaylandSocket},
                                {"XDG_SESSION_TYPE", "wayland"},
                                {"XDG_CURRENT_DESKTOP", "GNOME"},
                                // A persistent change is stored (monitors.xml): in the session's
                                // folder, never the user's.
                                {"XDG_CONFIG_HOME", (folder / "config").string()},
                                {"XDG_DATA_HOME", (folder / "data").string()},
                                {"XDG_CACHE_HOME", (folder / "cache").string()},
                                {"DISPLAY", std::nullopt},
                                {"LD_PRELOAD", std::nullopt}};
        for (const auto& [name, value] : extra) environment.emplace_back(name, value);
        return environment;
    }
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log,
                const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        return session_.spawn(argv, log, sessionEnvironment(extra));
    }

    PrivateSession session_;
    bool ready_ = false;
};

// GNOME's state, asked again while the compositor is too busy to answer within a call's time (a loaded
// machine): the tests check what the state holds, not how soon it came. Empty only if it never answers.
inline platform::MutterState readMutterState(platform::MutterCalls& calls) {
    std::optional<platform::MutterState> state;
    MutterTestSession::waitFor(
        [&] {
            state = calls.read();
            return state.has_value();
        },
        std::chrono::seconds(60));
    return state.value_or(platform::MutterState{});
}

}  // namespace lumora::testing
