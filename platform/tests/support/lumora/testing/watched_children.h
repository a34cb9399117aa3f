#pragma once

// Processes a test session starts (a compositor, the portals, a PipeWire daemon of a test's own), each
// in a process group of its own with its output in a log, ended (SIGTERM to the group, SIGKILL after
// 5 s, reaped) in the reverse order of their start, and, where asked, by a watchdog when the test
// overruns its time.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumora::testing {

// Asks `condition` every `interval` for at most `timeout`; true once it holds.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds interval) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

// A fresh folder only this user may enter, named from `pattern` (mkdtemp's XXXXXX); empty on failure.
inline std::filesystem::path makePrivateFolder(std::string pattern) {
    if (!::mkdtemp(pattern.data())) return {};
    std::filesystem::path folder = pattern;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
}

class WatchedChildren {
public:
    // What a child's environment is given (a value) or loses (none), in this order.
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

    // `deathSignal` (0: none) is what a child gets when the test process dies, so that a test ended
    // from outside takes its processes along.
    explicit WatchedChildren(int deathSignal = 0) : deathSignal_(deathSignal) {}
    ~WatchedChildren() { endAll(); }
    WatchedChildren(const WatchedChildren&) = delete;
    WatchedChildren& operator=(const WatchedChildren&) = delete;

    // A watchdog thread that kills every watched process group when the test runs longer than `limit`.
    void watch(std::string who, std::chrono::seconds limit) {
        watchdog_ = std::thread([this, name = std::move(who), limit] {
            std::unique_lock lock(mutex_);
            if (!ended_.wait_for(lock, limit, [this] { return ending_; })) {
                std::fprintf(stderr, "%s: the test overran %llds; ending its processes\n", name.c_str(),
                             static_cast<long long>(limit.count()));
                for (const pid_t pid : watched_) ::kill(-pid, SIGKILL);
            }
        });
    }

    // Starts `argv` in a process group of its own, its output in `log`; its id, -1 when fork failed.
    pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& log,
                const Environment& environment) {
        const std::string logPath = log.string();
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            // The signal comes when the thread that forked ends, so sessions are made on the test's main
            // thread; a child whose parent ended before the call would never get it, so it ends now.
            if (deathSignal_ != 0 && (::prctl(PR_SET_PDEATHSIG, deathSignal_) != 0 || ::getppid() != parent))
                _exit(127);
            const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            for (const auto& [name, value] : environment) {
                if (value) {
                    ::setenv(name.c_str(), value->c_str(), 1);
                } else {
                    ::unsetenv(name.c_str());
                }
            }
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

    // Ends a watched process (SIGTERM to its group, SIGKILL after 5 s) and reaps it.
    void end(pid_t pid) {
        endGroup(pid);
        forget(pid);
    }

    // A process reaped by its starter is no longer the watchdog's or endAll's to end.
    void forget(pid_t pid) {
        std::lock_guard lock(mutex_);
        std::erase(watched_, pid);
    }

    // Stops the watchdog and ends every watched process, the last started first.
    void endAll() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        ended_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        for (auto it = watched_.rbegin(); it != watched_.rend(); ++it) endGroup(*it);
        watched_.clear();
    }

private:
    static void endGroup(pid_t pid) {
        ::kill(-pid, SIGTERM);
        if (!waitUntil([pid] { return ::waitpid(pid, nullptr, WNOHANG) != 0; }, std::chrono::seconds(5),
                       std::chrono::milliseconds(20))) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    const int deathSignal_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool ending_ = false;
    std::vector<pid_t> watched_;
    std::thread watchdog_;
};

}  // namespace lumora::testing
