#pragma once

// A PipeWire daemon and its session manager (pipewire and wireplumber) of a test's own, on a fresh
// runtime folder, so that nothing of the machine's own graph is seen or touched. The test process must
// run on a session bus of its own (dbus-run-session), which wireplumber needs. Both end, by their ids,
// when the fixture goes. `runtimeFolder()` is where its socket pipewire-0 is; PIPEWIRE_RUNTIME_DIR is
// set to it for the test process while the fixture lives, so libpipewire's default remote is this daemon.
#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lumora::testing {

class PipeWireTestDaemon {
public:
    static bool available() {
        return std::system("command -v pipewire >/dev/null 2>&1 && command -v wireplumber >/dev/null 2>&1") == 0;
    }

    // In `folder` when given (a compositor's runtime folder, so it finds the daemon), else a fresh one.
    explicit PipeWireTestDaemon(std::filesystem::path folder = {}) : folder_(std::move(folder)) {
        if (folder_.empty()) {
            char pattern[] = "/tmp/lumora-pipewire-XXXXXX";
            if (!::mkdtemp(pattern)) return;
            folder_ = pattern;
            owned_ = true;
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        }
        ::setenv("PIPEWIRE_RUNTIME_DIR", folder_.c_str(), 1);
        daemon_ = spawn({"pipewire"}, "pipewire.log");
        if (!waitFor([this] { return std::filesystem::exists(socket()); })) return;
        manager_ = spawn({"wireplumber"}, "wireplumber.log");
        // Without a session bus wireplumber ends at once, and no stream is ever linked.
        ready_ = manager_ > 0 && std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
    }
    ~PipeWireTestDaemon() {
        for (const pid_t pid : {manager_, daemon_}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGTERM);
            if (!waitFor([pid] { return ::waitpid(pid, nullptr, WNOHANG) != 0; }, std::chrono::seconds(5))) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        // Programs the test starts later must not look for this daemon.
        ::unsetenv("PIPEWIRE_RUNTIME_DIR");
        std::error_code ignored;
        if (owned_) std::filesystem::remove_all(folder_, ignored);
    }
    PipeWireTestDaemon(const PipeWireTestDaemon&) = delete;
    PipeWireTestDaemon& operator=(const PipeWireTestDaemon&) = delete;

    bool ready() const { return ready_; }
    const std::filesystem::path& runtimeFolder() const { return folder_; }
    std::filesystem::path socket() const { return folder_ / "pipewire-0"; }

    // A new connection to the daemon, as a portal's OpenPipeWireRemote hands one out; -1 on failure.
    int connect() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socket().string();
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
        return fd;
    }

    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
        const std::string logPath = (folder_ / log).string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A test that crashes takes its daemon along instead of leaving it running.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
            ::setenv("PIPEWIRE_RUNTIME_DIR", folder_.c_str(), 1);
            // The daemon's state (wireplumber's stored routes) stays in the folder too.
            ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
            ::unsetenv("LD_PRELOAD");
            std::vector<char*> args;
            for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            _exit(127);
        }
        return pid;
    }

    std::filesystem::path folder_;
    bool owned_ = false;
    pid_t daemon_ = -1;
    pid_t manager_ = -1;
    bool ready_ = false;
};

}  // namespace lumora::testing
