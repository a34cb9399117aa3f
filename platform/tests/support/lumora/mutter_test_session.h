#pragma once

// A GNOME compositor of a test's own: a session bus of its own (dbus-daemon on a socket in a fresh
// folder, which is also the compositor's XDG_RUNTIME_DIR, so every Wayland socket name in it is free)
// and `mutter --headless --wayland --no-x11` with two 1920x1080 virtual monitors on it. A watchdog
// thread ends the compositor and every process the test registers by their ids when the test overruns
// its time; the fixture ends them all when it goes. What the compositor stores (its monitors.xml) stays
// in that folder, so each session starts from the virtual monitors alone.
#include <fcntl.h>
#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumora::testing {

class MutterTestSession {
public:
    static constexpr const char* kWaylandSocket = "lumora-test-0";

    static bool available() { return std::system("command -v mutter >/dev/null 2>&1") == 0; }

    explicit MutterTestSession(std::chrono::seconds limit = std::chrono::seconds(40)) {
        char pattern[] = "/tmp/lumora-mutter-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder_ = pattern;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        address_ = "unix:path=" + (folder_ / "bus").string();
        std::ofstream(folder_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>"
            << address_
            << "</listen>\n  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
        bus_ = spawn({"dbus-daemon", "--nofork", "--config-file=" + (folder_ / "bus.conf").string()}, "bus.log");
        watchdog_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!ended_.wait_for(lock, limit, [this] { return ending_; })) {
                std::fprintf(stderr, "MutterTestSession: the test overran %llds; ending its processes\n",
                             static_cast<long long>(limit.count()));
                for (const pid_t pid : watched_) ::kill(-pid, SIGKILL);
            }
        });
        if (!waitFor([this] { return std::filesystem::exists(folder_ / "bus"); })) return;
        mutter_ = spawn({"mutter", "--headless", "--wayland", "--no-x11", std::string("--wayland-display=") + kWaylandSocket,
                         "--virtual-monitor", "1920x1080", "--virtual-monitor", "1920x1080"},
                        "mutter.log");
        try {
            connection_ = sdbus::createSessionBusConnectionWithAddress(address_);
            connection_->enterEventLoopAsync();  // where the compositor's signals are heard
        } catch (const sdbus::Error&) {
            return;
        }
        ready_ = waitFor([this] { return hasDisplayConfig(); });
    }

    ~MutterTestSession() {
        connection_.reset();
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        ended_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        for (auto it = watched_.rbegin(); it != watched_.rend(); ++it) {
            ::kill(-*it, SIGTERM);
            if (!reaped(*it, std::chrono::seconds(5))) {
                ::kill(-*it, SIGKILL);
                ::waitpid(*it, nullptr, 0);
            }
        }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    MutterTestSession(const MutterTestSession&) = delete;
    MutterTestSession& operator=(const MutterTestSession&) = delete;

    // Whether the compositor's display configuration answers on the bus.
    bool ready() const { return ready_; }
    const std::string& busAddress() const { return address_; }
    const std::filesystem::path& runtimeFolder() const { return folder_; }
    std::filesystem::path mutterLog() const { return folder_ / "mutter.log"; }
    // A connection of the test's own to the session's bus.
    std::shared_ptr<sdbus::IConnection> connection() const { return connection_; }

    // Starts a program in the session (its bus, runtime folder and Wayland socket), watched like the
    // compositor; its output goes to `log` in the runtime folder.
    pid_t start(const std::vector<std::string>& argv, const std::string& log,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        return spawn(argv, log, environment);
    }

    // PipeWire and its session manager in the session, for Mutter's screen casts (and the remote input,
    // which places the pointer in a cast's coordinates); true once its socket is there.
    bool startPipeWire() {
        if (std::filesystem::exists(folder_ / "pipewire-0")) return true;
        spawn({"pipewire"}, "pipewire.log");
        if (!waitFor([this] { return std::filesystem::exists(folder_ / "pipewire-0"); }, std::chrono::seconds(10))) {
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
        forget(pid);
        if (!ended) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Ends a program started in the session (SIGTERM, then SIGKILL after 5 s), by its id.
    void end(pid_t pid) {
        ::kill(-pid, SIGTERM);
        if (!reaped(pid, std::chrono::seconds(5))) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        forget(pid);
    }
    std::string readLog(const std::string& log) const {
        std::ifstream file(folder_ / log);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Waits for `condition` for at most `timeout`, asking every 20 ms (a compositor starting, a
    // signal on its way); true once it holds.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        const std::string logPath = (folder_ / log).string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
            ::setenv("WAYLAND_DISPLAY", kWaylandSocket, 1);
            ::setenv("XDG_SESSION_TYPE", "wayland", 1);
            ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
            // A persistent change is stored (monitors.xml): in the session's folder, never the user's.
            ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (folder_ / "cache").c_str(), 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("LD_PRELOAD");
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            _exit(127);
        }
        if (pid > 0) {
            ::setpgid(pid, pid);
            std::lock_guard lock(mutex_);
            watched_.push_back(pid);
        }
        return pid;
    }

    // A process reaped here is no longer the watchdog's or the fixture's to end.
    void forget(pid_t pid) {
        std::lock_guard lock(mutex_);
        std::erase(watched_, pid);
    }

    static bool reaped(pid_t pid, std::chrono::seconds timeout) {
        return waitFor([pid] { return ::waitpid(pid, nullptr, WNOHANG) != 0; }, timeout);
    }

    bool hasDisplayConfig() {
        try {
            auto proxy = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
            bool has = false;
            proxy->callMethod("NameHasOwner")
                .onInterface("org.freedesktop.DBus")
                .withArguments(std::string("org.gnome.Mutter.DisplayConfig"))
                .storeResultsTo(has);
            return has;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    std::filesystem::path folder_;
    std::string address_;
    pid_t bus_ = -1;
    pid_t mutter_ = -1;
    std::shared_ptr<sdbus::IConnection> connection_;
    bool ready_ = false;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool ending_ = false;
    std::vector<pid_t> watched_;
    std::thread watchdog_;
};

}  // namespace lumora::testing
