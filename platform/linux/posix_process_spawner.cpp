#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "lumora/platform/child_process.h"

extern char** environ;

namespace lumora::platform {
namespace {

std::vector<std::string> childEnvironment(const SpawnRequest& request) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : request.environment) {
        variables[name] = value;
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The forked child up to exec: only async-signal-safe calls, since the parent has other threads.
// A failure is reported as its errno through `report`, which exec closes on success.
[[noreturn]] void execSpawnedChild(pid_t parent, const char* directory, char* const argv[],
                                   char* const envp[], int report) {
    int failure = 0;
    // Tied to the parent: when the thread that spawned it ends (with the whole application at a crash
    // or kill -9), the child is told to end too, instead of living on under init.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
        failure = errno;
    } else if (::getppid() != parent) {
        failure = ESRCH;  // the parent ended before the tie was made
    }
    if (failure == 0) {
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) {
            failure = errno;
        }
    }
    if (failure == 0 && directory && ::chdir(directory) != 0) {
        failure = errno;
    }
    if (failure == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &standard, nullptr);
        ::execve(argv[0], argv, envp);
        failure = errno;
    }
    [[maybe_unused]] const auto written = ::write(report, &failure, sizeof failure);
    // The system call itself rather than _exit(), which a sanitizer's runtime takes over: its end-of-process
    // checks, run in this copy of a threaded parent, would judge (and may wait on) the parent's threads.
    ::syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

}  // namespace

// Waits on a thread of its own for one child's end, reaps it and, unless released, posts its notice.
class PosixChildWatch {
public:
    PosixChildWatch(pid_t pid, std::shared_ptr<DispatchQueue> queue, ProcessSpawner::ExitHandler onExit)
        : pid_(pid),
          exitNotice_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))),
          stop_(::eventfd(0, EFD_CLOEXEC)),
          queue_(std::move(queue)),
          onExit_(std::move(onExit)) {
        thread_ = std::thread([this] { watch(); });
    }

    // Stops the watch, reaped or not: only when the spawner itself goes.
    ~PosixChildWatch() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_, &one, sizeof one);
        thread_.join();
        ::close(stop_);
        if (exitNotice_ >= 0) {
            ::close(exitNotice_);
        }
    }

    pid_t pid() const { return pid_; }

    // No notice any more; the child is still reaped when it ends. Drops the handler's captures now.
    void release() {
        ProcessSpawner::ExitHandler dropped;
        std::lock_guard lock(mutex_);
        dropped = std::move(onExit_);
        onExit_ = nullptr;
    }

    bool finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    void watch() {
        if (exitNotice_ < 0 || !waitForEnd()) {
            std::lock_guard lock(mutex_);
            finished_ = true;
            return;
        }
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(pid_, &status, 0);
        } while (done < 0 && errno == EINTR);
        ExitStatus exit;
        if (done == pid_ && WIFEXITED(status)) {
            exit.exitCode = WEXITSTATUS(status);
        } else if (done == pid_ && WIFSIGNALED(status)) {
            exit.termSignal = WTERMSIG(status);
        }
        std::lock_guard lock(mutex_);
        if (onExit_) {
            queue_->post([onExit = std::move(onExit_), exit] { onExit(exit); });
            onExit_ = nullptr;
        }
        finished_ = true;
    }

    // True when the child ended, false when the watch was stopped first.
    bool waitForEnd() {
        pollfd fds[2] = {{exitNotice_, POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0 || (fds[1].revents & POLLIN)) {
                return false;
            }
            if (fds[0].revents & (POLLIN | POLLHUP)) {
                return true;
            }
        }
    }

    pid_t pid_;
    int exitNotice_;
    int stop_;
    std::shared_ptr<DispatchQueue> queue_;
    mutable std::mutex mutex_;  // guards onExit_ and finished_
    ProcessSpawner::ExitHandler onExit_;
    bool finished_ = false;
    std::thread thread_;
};

// The watches of released children, kept until their child is reaped or the spawner goes.
class PosixChildReaper {
public:
    void adopt(std::unique_ptr<PosixChildWatch> watch) {
        std::vector<std::unique_ptr<PosixChildWatch>> done;
        std::lock_guard lock(mutex_);
        for (auto& held : watches_) {
            if (held->finished()) {
                done.push_back(std::move(held));
            }
        }
        std::erase(watches_, nullptr);
        watches_.push_back(std::move(watch));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<PosixChildWatch>> watches_;
};

namespace {

class PosixChildProcess final : public ChildProcess {
public:
    PosixChildProcess(std::unique_ptr<PosixChildWatch> watch, std::shared_ptr<PosixChildReaper> reaper)
        : watch_(std::move(watch)), reaper_(std::move(reaper)) {}

    ~PosixChildProcess() override {
        watch_->release();
        reaper_->adopt(std::move(watch_));
    }

    int pid() const override { return watch_->pid(); }
    void terminate() override { ::kill(watch_->pid(), SIGTERM); }

private:
    std::unique_ptr<PosixChildWatch> watch_;
    std::shared_ptr<PosixChildReaper> reaper_;
};

}  // namespace

PosixProcessSpawner::PosixProcessSpawner() : reaper_(std::make_shared<PosixChildReaper>()) {}

PosixProcessSpawner::~PosixProcessSpawner() = default;

std::shared_ptr<ChildProcess> PosixProcessSpawner::spawn(const SpawnRequest& request,
                                                         std::shared_ptr<DispatchQueue> queue,
                                                         ExitHandler onExit, std::string& error) {
    if (request.arguments.empty() || request.arguments.front().empty() ||
        request.arguments.front()[0] != '/') {
        error = "the program must be given by an absolute path";
        return nullptr;
    }
    // Everything the child needs is made before the fork: after it, the child may not allocate.
    std::vector<char*> argv;
    for (const auto& argument : request.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    auto environment = childEnvironment(request);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string directory = request.workingDirectory ? request.workingDirectory->string() : "";

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        execSpawnedChild(parent, request.workingDirectory ? directory.c_str() : nullptr, argv.data(),
                         envp.data(), report[1]);
    }
    ::close(report[1]);
    if (pid < 0) {
        error = std::strerror(errno);
        ::close(report[0]);
        return nullptr;
    }
    int failure = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        error = std::strerror(failure);
        return nullptr;
    }
    return std::make_shared<PosixChildProcess>(
        std::make_unique<PosixChildWatch>(pid, std::move(queue), std::move(onExit)), reaper_);
}

ProcessSpawner& systemProcessSpawner() {
    static PosixProcessSpawner spawner;
    return spawner;
}

}  // namespace lumora::platform
