#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// A program to start and leave running. arguments[0] is an absolute path, started directly: no
// shell, no PATH search. `environment` is added to (and overrides) the parent's environment.
struct SpawnRequest {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<std::filesystem::path> workingDirectory;
};

struct ExitStatus {
    std::optional<int> exitCode;    // set when the child exited normally
    std::optional<int> termSignal;  // set when a signal ended it
};

// A started child. Releasing the handle neither stops the child nor waits for it; its exit notice
// is then no longer delivered, but the child is still reaped when it ends.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual int pid() const = 0;
    // Asks the child to end (SIGTERM); its exit notice follows as usual.
    virtual void terminate() = 0;
};

// Starts long-lived children and tells when they end. Thread-safe.
class ProcessSpawner {
public:
    using ExitHandler = std::function<void(const ExitStatus&)>;

    virtual ~ProcessSpawner() = default;
    // `onExit` runs once on `queue` when the child ends. Null, with `error` set, when it cannot start.
    virtual std::shared_ptr<ChildProcess> spawn(const SpawnRequest& request,
                                                std::shared_ptr<DispatchQueue> queue, ExitHandler onExit,
                                                std::string& error) = 0;
};

class PosixChildReaper;

// fork and exec, with standard input from /dev/null and standard output and error shared with this
// process. Every child ends with its parent: it gets SIGTERM when the thread that spawned it ends
// (the kernel ties the signal to that thread), so spawn from a thread that lives as long as the
// child should, such as the main thread or a serial queue of the caller's own. One watcher thread per
// child waits for its end and reaps it, also after the handle is released; the spawner's end stops
// the watchers of released children still running.
class PosixProcessSpawner final : public ProcessSpawner {
public:
    PosixProcessSpawner();
    ~PosixProcessSpawner() override;
    PosixProcessSpawner(const PosixProcessSpawner&) = delete;
    PosixProcessSpawner& operator=(const PosixProcessSpawner&) = delete;

    std::shared_ptr<ChildProcess> spawn(const SpawnRequest& request, std::shared_ptr<DispatchQueue> queue,
                                        ExitHandler onExit, std::string& error) override;

private:
    std::shared_ptr<PosixChildReaper> reaper_;
};

// Records what would be started; tests end the children with exit().
class ScriptedProcessSpawner final : public ProcessSpawner {
public:
    std::shared_ptr<ChildProcess> spawn(const SpawnRequest& request, std::shared_ptr<DispatchQueue> queue,
                                        ExitHandler onExit, std::string& error) override;

    // The next spawn fails with this error.
    void failNextSpawn(std::string error);
    std::vector<SpawnRequest> requests() const;
    // Children asked to terminate, by pid.
    std::vector<int> terminated() const;
    // Ends the child: its exit notice is posted to the queue it was spawned with.
    void exit(int pid, ExitStatus status = {0, std::nullopt});

private:
    struct Child;
    mutable std::mutex mutex_;
    std::optional<std::string> nextError_;
    std::vector<SpawnRequest> requests_;
    std::vector<std::shared_ptr<Child>> children_;
    std::shared_ptr<std::vector<int>> terminated_ = std::make_shared<std::vector<int>>();
    int nextPid_ = 4000;
};

// The spawner of this machine, for code that is not handed one.
ProcessSpawner& systemProcessSpawner();

}  // namespace lumora::platform
