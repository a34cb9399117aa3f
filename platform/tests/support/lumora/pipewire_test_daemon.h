#pragma once

// A PipeWire daemon and its session manager (pipewire and wireplumber) of a test's own, on a fresh
// runtime folder, so that nothing of the machine's own graph is seen or touched. The test process must
// run on a session bus of its own (dbus-run-session), which wireplumber needs. Both end, by their
// process groups, when the fixture goes. `runtimeFolder()` is where its socket pipewire-0 is;
// PIPEWIRE_RUNTIME_DIR is set to it for the test process while the fixture lives, so libpipewire's
// default remote is this daemon.
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lumora/testing/watched_children.h"

namespace lumora::testing {

class PipeWireTestDaemon {
public:
    static bool available() {
        return std::system("command -v pipewire >/dev/null 2>&1 && command -v wireplumber >/dev/null 2>&1") == 0;
    }

    // In `folder` when given (a compositor's runtime folder, so it finds the daemon), else a fresh one.
    // A test that crashes takes its daemon along instead of leaving it running.
    explicit PipeWireTestDaemon(std::filesystem::path folder = {})
        : folder_(std::move(folder)), children_(SIGKILL) {
        if (folder_.empty()) {
            folder_ = makePrivateFolder("/tmp/lumora-pipewire-XXXXXX");
            if (folder_.empty()) return;
            owned_ = true;
        }
        ::setenv("PIPEWIRE_RUNTIME_DIR", folder_.c_str(), 1);
        spawn({"pipewire"}, "pipewire.log");
        if (!waitFor([this] { return std::filesystem::exists(socket()); })) return;
        const pid_t manager = spawn({"wireplumber"}, "wireplumber.log");
        // Without a session bus wireplumber ends at once, and no stream is ever linked.
        ready_ = manager > 0 && std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
    }
    ~PipeWireTestDaemon() {
        children_.endAll();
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
        return waitUntil(condition, timeout, std::chrono::milliseconds(10));
    }

private:
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
        return children_.spawn(argv, folder_ / log,
                               {{"XDG_RUNTIME_DIR", folder_.string()},
                                {"PIPEWIRE_RUNTIME_DIR", folder_.string()},
                                // The daemon's state (wireplumber's stored routes) stays in the folder too.
                                {"XDG_STATE_HOME", (folder_ / "state").string()},
                                {"LD_PRELOAD", std::nullopt}});
    }

    std::filesystem::path folder_;
    bool owned_ = false;
    WatchedChildren children_;
    bool ready_ = false;
};

}  // namespace lumora::testing
