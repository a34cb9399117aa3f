/*
 * Runs a program until it ends or its wait runs out, and returns its merged stdout and stderr with
 * its exit code or signal. After the spawn, a poll loop watches the output pipe and a pidfd,
 * draining the one and reaping on the other. A child that outlasts the wait is either killed and
 * reaped on the spot or handed to a process-wide list, which a single background thread goes
 * through. Once stopReapingLeftChildren() has run, that list takes no more children.
 */
#include "lumora/platform/linux/posix_process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace lumora::platform {
namespace {

// Owns one descriptor and closes it on destruction or when reset() replaces it; a negative value
// means none. Copying is deleted, since two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnActions() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnActions() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Keeps at most kMaxOutputBytes and drops the rest without an error: with 10 bytes of room, a
// chunk of 4096 adds 10. The caller reads on regardless, so a talkative child is not stuck on a
// full pipe.
void appendOutput(std::string& output, const char* data, std::size_t size) {
    const std::size_t room =
        ProcessRunner::kMaxOutputBytes - std::min(output.size(), ProcessRunner::kMaxOutputBytes);
    output.append(data, std::min(room, size));
}

// Reads what the pipe holds; false at end of file or on an error.
bool readAvailable(int fd, std::string& output) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            appendOutput(output, buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // EAGAIN means empty for now, with a writer still there; a read of 0 means that all write
        // ends are closed. This needs a non-blocking descriptor, or the loop would wait in read().
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void recordStatus(int status, ProcessResult& result) {
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.termSignal = WTERMSIG(status);
    }
}

// True once the child is collected and its status recorded. With WNOHANG, waitpid() gives 0 for a
// child still running, hence false; with options 0 it waits.
bool reap(pid_t pid, int options, ProcessResult& result) {
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid, &status, options);
    } while (done < 0 && errno == EINTR);
    if (done == pid) {
        recordStatus(status, result);
        return true;
    }
    return false;
}

// The children left running at their time-out (an opener that hands over to the application it
// started), reaped by one thread of the process that ends at stopReapingLeftChildren(), so that nothing
// of ours runs on after main. Never destroyed: a runner may hand a child over while the process exits.
class LeftChildren {
public:
    static LeftChildren& shared() {
        static auto* children = new LeftChildren;
        return *children;
    }

    void add(pid_t pid) {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;  // quitting: the system reaps it once this process has ended
        }
        pids_.push_back(pid);
        // Started with the first child handed over, so a process that leaves none behind has no
        // extra thread.
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { reapUntilStopped(); });
        }
        wake_.notify_all();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            wake_.notify_all();
        }
        // Joined after the lock is released, since the thread needs the mutex to return from its
        // wait and see stopped_.
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void reapUntilStopped() {
        constexpr std::chrono::milliseconds kLook{100};
        std::unique_lock lock(mutex_);
        while (!stopped_) {
            for (auto pid = pids_.begin(); pid != pids_.end();) {
                // Asks for this one pid: waiting for any child would take the status of children
                // that other code waits for.
                pid_t done;
                do {
                    done = ::waitpid(*pid, nullptr, WNOHANG);
                } while (done < 0 && errno == EINTR);
                // Reaped now, or by someone else already.
                const bool gone = done == *pid || (done < 0 && errno == ECHILD);
                pid = gone ? pids_.erase(pid) : pid + 1;
            }
            // Asleep without a child to wait for; else a look every kLook, as no pidfd is kept per child.
            if (pids_.empty()) {
                wake_.wait(lock, [this] { return stopped_ || !pids_.empty(); });
            } else {
                wake_.wait_for(lock, kLook, [this] { return stopped_; });
            }
        }
    }

    // Guards pids_ and stopped_; the thread holds it except while waiting on wake_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<pid_t> pids_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace

void stopReapingLeftChildren() { LeftChildren::shared().stop(); }

ProcessResult PosixProcessRunner::run(const ProcessRequest& request) {
    ProcessResult result;
    if (request.arguments.empty() || request.arguments.front().empty() ||
        request.arguments.front()[0] != '/') {
        result.startError = "the program must be given by an absolute path";
        return result;
    }

    int pipeEnds[2];
    // Close-on-exec keeps both ends out of programs that other threads start meanwhile, which
    // would hold the pipe open. The dup2 copies made for the child do not carry the flag.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        result.startError = std::strerror(errno);
        return result;
    }
    FileDescriptor readEnd(pipeEnds[0]);
    FileDescriptor writeEnd(pipeEnds[1]);

    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd.get(), STDERR_FILENO);
    if (request.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&spawn.actions, request.workingDirectory->c_str());
    }
    // The child starts with no blocked signals and the default SIGPIPE, whatever this thread has.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&spawn.attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&spawn.attributes, &signals);
    posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const auto& argument : request.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (const int error =
            ::posix_spawn(&pid, argv[0], &spawn.actions, &spawn.attributes, argv.data(), environ);
        error != 0) {
        result.startError = std::strerror(error);
        return result;
    }
    result.started = true;
    // While this process held a write end, the pipe could not reach end of file.
    writeEnd.reset();
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
    // A pidfd tells when the child exits even while a grandchild keeps the pipe open.
    FileDescriptor exitNotice(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    bool pipeOpen = true;
    bool exited = false;
    while (!exited) {
        int waitMs = -1;
        // A timeout of zero or less sets no limit. The cast drops fractions, so 0.4 ms left counts
        // as 0 and times out.
        if (request.timeout.count() > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                result.timedOut = true;
                break;
            }
            waitMs = static_cast<int>(std::min<std::int64_t>(left.count(), 60'000));
        }
        if (request.stopWaiting) {
            if (request.stopWaiting()) {
                result.timedOut = true;
                break;
            }
            const int look = static_cast<int>(ProcessRequest::kStopWaitingLook.count());
            waitMs = waitMs < 0 ? look : std::min(waitMs, look);
        }
        if (exitNotice.get() < 0) {
            // With 5000 ms left, for example, the wait becomes 20.
            waitMs = waitMs < 0 ? 20 : std::min(waitMs, 20);  // no pidfd: look for the exit now and then
        }
        // poll() skips a negative descriptor, so a pipe at its end no longer wakes the loop with
        // POLLHUP at each round.
        pollfd fds[2] = {{pipeOpen ? readEnd.get() : -1, POLLIN, 0}, {exitNotice.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, waitMs);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (pipeOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            pipeOpen = readAvailable(readEnd.get(), result.output);
        }
        if (exitNotice.get() < 0 || (fds[1].revents & POLLIN) != 0) {
            exited = reap(pid, WNOHANG, result);
        }
    }
    if (exited) {
        // Output written just before the exit may still be in the pipe. The read does not block,
        // so a grandchild holding the write end cannot delay the return.
        if (pipeOpen) {
            readAvailable(readEnd.get(), result.output);
        }
        return result;
    }
    // Reached at the time-out, when stopWaiting says so, or when poll() fails. After SIGKILL the
    // blocking reap records the end, normally as termSignal 9, or the exit code if the child had
    // just ended by itself.
    if (request.onTimeout == ProcessRequest::OnTimeout::kill) {
        ::kill(pid, SIGKILL);
        reap(pid, 0, result);
    } else {
        LeftChildren::shared().add(pid);
    }
    return result;
}

ProcessRunner& systemProcessRunner() {
    static PosixProcessRunner runner;
    return runner;
}

}  // namespace lumora::platform
