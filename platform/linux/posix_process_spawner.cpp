#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

class PosixChildProcess final : public ChildProcess {
public:
    PosixChildProcess(pid_t pid, std::shared_ptr<DispatchQueue> queue, ProcessSpawner::ExitHandler onExit)
        : pid_(pid),
          exitNotice_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))),
          stop_(::eventfd(0, EFD_CLOEXEC)) {
        thread_ = std::thread(
            [this, queue = std::move(queue), onExit = std::move(onExit)] { watch(queue, onExit); });
    }

    ~PosixChildProcess() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_, &one, sizeof one);
        thread_.join();
        ::close(stop_);
        if (exitNotice_ >= 0) {
            ::close(exitNotice_);
        }
    }

    int pid() const override { return pid_; }
    void terminate() override { ::kill(pid_, SIGTERM); }

private:
    void watch(const std::shared_ptr<DispatchQueue>& queue, const ProcessSpawner::ExitHandler& onExit) {
        if (exitNotice_ < 0) {
            return;  // no pidfd: the end goes unnoticed rather than blocking release
        }
        pollfd fds[2] = {{exitNotice_, POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0 || (fds[1].revents & POLLIN)) {
                return;  // released: the child lives on unwatched
            }
            if (fds[0].revents & (POLLIN | POLLHUP)) {
                break;
            }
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
        if (onExit) {
            queue->post([onExit, exit] { onExit(exit); });
        }
    }

    pid_t pid_;
    int exitNotice_;
    int stop_;
    std::thread thread_;
};

}  // namespace

std::shared_ptr<ChildProcess> PosixProcessSpawner::spawn(const SpawnRequest& request,
                                                         std::shared_ptr<DispatchQueue> queue,
                                                         ExitHandler onExit, std::string& error) {
    if (request.arguments.empty() || request.arguments.front().empty() ||
        request.arguments.front()[0] != '/') {
        error = "the program must be given by an absolute path";
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (request.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory->c_str());
    }
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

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

    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        error = std::strerror(result);
        return nullptr;
    }
    return std::make_shared<PosixChildProcess>(pid, std::move(queue), std::move(onExit));
}

ProcessSpawner& systemProcessSpawner() {
    static PosixProcessSpawner spawner;
    return spawner;
}

}  // namespace lumora::platform
