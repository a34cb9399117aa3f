#pragma once

// A KDE Plasma compositor of a test's own: a session bus of its own (dbus-daemon on a socket in a fresh
// folder, which is also the compositor's XDG_RUNTIME_DIR and its settings folder) and
// `kwin_wayland --virtual` with two 1280x800 outputs side by side on it, which also serves KDE's
// global shortcuts (org.kde.kglobalaccel). The compositor runs from a copy of its binary in that
// folder: the installed one carries a file capability that a container may not grant, and a copy has
// none. Window decorations are off (the session has no decoration theme), so a window's frame is its
// own surface. A watchdog thread ends every process of the session by its id when the test overruns
// its time; the fixture ends them all when it goes.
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
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumora::testing {

class KWinTestSession {
public:
    static constexpr const char* kWaylandSocket = "lumora-kde-0";
    static constexpr int kOutputWidth = 1280;
    static constexpr int kOutputHeight = 800;

    static std::string binary() {
        for (const char* candidate : {"/usr/bin/kwin_wayland", "/usr/local/bin/kwin_wayland"}) {
            if (::access(candidate, X_OK) == 0) return candidate;
        }
        return {};
    }
    static bool available() { return !binary().empty(); }

    explicit KWinTestSession(std::chrono::seconds limit = std::chrono::seconds(60)) {
        char pattern[] = "/tmp/lumora-kwin-XXXXXX";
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
        std::filesystem::create_directories(folder_ / "config");
        std::ofstream(folder_ / "config" / "kwinrc") << "[org.kde.kdecoration2]\nNoPlugin=true\n";
        std::error_code error;
        const auto kwin = folder_ / "kwin_wayland";
        std::filesystem::copy_file(binary(), kwin, error);
        if (error) return;
        watchdog_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!ended_.wait_for(lock, limit, [this] { return ending_; })) {
                std::fprintf(stderr, "KWinTestSession: the test overran %llds; ending its processes\n",
                             static_cast<long long>(limit.count()));
                for (const pid_t pid : watched_) ::kill(-pid, SIGKILL);
            }
        });
        spawn({"dbus-daemon", "--nofork", "--config-file=" + (folder_ / "bus.conf").string()}, "bus.log");
        if (!waitFor([this] { return std::filesystem::exists(folder_ / "bus"); })) return;
        spawn({kwin.string(), "--virtual", "--output-count", "2", "--width", std::to_string(kOutputWidth),
               "--height", std::to_string(kOutputHeight), "--socket", kWaylandSocket, "--no-lockscreen"},
              "kwin.log");
        try {
            connection_ = sdbus::createSessionBusConnectionWithAddress(address_);
            connection_->enterEventLoopAsync();
        } catch (const sdbus::Error&) {
            return;
        }
        // KWin takes its name before its scripting is up.
        ready_ = waitFor([this] {
            return hasOwner("org.kde.KWin") && hasOwner("org.kde.kglobalaccel") && scriptingAnswers();
        });
    }

    ~KWinTestSession() {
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
    KWinTestSession(const KWinTestSession&) = delete;
    KWinTestSession& operator=(const KWinTestSession&) = delete;

    // Whether KWin and its global shortcuts answer on the bus.
    bool ready() const { return ready_; }
    const std::string& busAddress() const { return address_; }
    const std::filesystem::path& runtimeFolder() const { return folder_; }
    std::filesystem::path kwinLog() const { return folder_ / "kwin.log"; }
    // A connection of the test's own to the session's bus, its reader on a thread of its own.
    std::shared_ptr<sdbus::IConnection> connection() const { return connection_; }

    // Starts a program in the session (its bus, runtime folder and Wayland socket), watched like the
    // compositor; its output goes to `log` in the runtime folder.
    pid_t start(const std::vector<std::string>& argv, const std::string& log) { return spawn(argv, log); }

    // Ends a program started with start() and reaps it.
    void end(pid_t pid) {
        ::kill(-pid, SIGTERM);
        if (!reaped(pid, std::chrono::seconds(5))) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::lock_guard lock(mutex_);
        std::erase(watched_, pid);
    }

    bool hasOwner(const std::string& name) {
        try {
            auto proxy = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
            bool has = false;
            proxy->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(has);
            return has;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    // A window's frame as KWin itself gives it (getWindowInfo), by KWin's id of the window.
    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    std::optional<Frame> windowFrame(const std::string& id) {
        try {
            auto proxy = sdbus::createProxy(*connection_, "org.kde.KWin", "/KWin");
            std::map<std::string, sdbus::Variant> info;
            proxy->callMethod("getWindowInfo").onInterface("org.kde.KWin").withArguments(id).storeResultsTo(info);
            const auto value = [&info](const char* key) {
                const auto it = info.find(key);
                if (it == info.end()) return 0.0;
                if (it->second.containsValueOfType<double>()) return it->second.get<double>();
                if (it->second.containsValueOfType<std::int32_t>()) return double(it->second.get<std::int32_t>());
                return 0.0;
            };
            if (info.empty()) return std::nullopt;
            return Frame{value("x"), value("y"), value("width"), value("height")};
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
    }

    // Loads a script of the test's into KWin and runs it; false when KWin refused it.
    bool runScript(const std::string& name, const std::string& text) {
        const auto file = folder_ / (name + ".js");
        std::ofstream(file) << text;
        try {
            auto proxy = sdbus::createProxy(*connection_, "org.kde.KWin", "/Scripting");
            std::int32_t id = -1;
            proxy->callMethod("loadScript").onInterface("org.kde.kwin.Scripting").withArguments(file.string(), name).storeResultsTo(id);
            if (id < 0) return false;
            proxy->callMethod("start").onInterface("org.kde.kwin.Scripting");
            return true;
        } catch (const sdbus::Error&) {
            return false;
        }
    }
    bool scriptingAnswers() {
        try {
            auto proxy = sdbus::createProxy(*connection_, "org.kde.KWin", "/Scripting");
            bool loaded = false;
            proxy->callMethod("isScriptLoaded").onInterface("org.kde.kwin.Scripting").withArguments(std::string("-")).storeResultsTo(loaded);
            return true;
        } catch (const sdbus::Error&) {
            return false;
        }
    }
    bool scriptLoaded(const std::string& name) {
        try {
            auto proxy = sdbus::createProxy(*connection_, "org.kde.KWin", "/Scripting");
            bool loaded = false;
            proxy->callMethod("isScriptLoaded").onInterface("org.kde.kwin.Scripting").withArguments(name).storeResultsTo(loaded);
            return loaded;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    // Waits for `condition` for at most `timeout`, asking every 20 ms (a compositor starting, a
    // window mapping); true once it holds.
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
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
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
            ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
            ::setenv("QT_QPA_PLATFORM", "wayland", 1);
            ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (folder_ / "cache").c_str(), 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("LD_PRELOAD");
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

    static bool reaped(pid_t pid, std::chrono::seconds timeout) {
        return waitFor([pid] { return ::waitpid(pid, nullptr, WNOHANG) != 0; }, timeout);
    }

    std::filesystem::path folder_;
    std::string address_;
    std::shared_ptr<sdbus::IConnection> connection_;
    bool ready_ = false;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool ending_ = false;
    std::vector<pid_t> watched_;
    std::thread watchdog_;
};

}  // namespace lumora::testing
