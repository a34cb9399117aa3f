#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::platform {

class ProcessRunner;

// Opens a file or a web address with the application the desktop assigns to it. Blocks until the
// desktop has answered: call it off the GUI thread. Thread-safe.
class Workspace {
public:
    virtual ~Workspace() = default;
    // True when the desktop reports that it opened the target.
    virtual bool open(const std::string& target) = 0;
    // As open(), but the wait for the desktop's answer ends when stopWaiting() says so; the target then
    // counts as handed over. A workspace that answers at once ignores it.
    virtual bool handOver(const std::string& target, const std::function<bool()>& stopWaiting) {
        (void)stopWaiting;
        return open(target);
    }
};

// The desktop's opener "/usr/bin/xdg-open", started with the target as its only argument. An opener
// that is still running after a few seconds is waiting for the application it started, which counts
// as opened; it is left running.
class XdgWorkspace final : public Workspace {
public:
    static constexpr const char* kOpener = "/usr/bin/xdg-open";

    explicit XdgWorkspace(ProcessRunner& runner);
    bool open(const std::string& target) override;
    bool handOver(const std::string& target, const std::function<bool()>& stopWaiting) override;

private:
    ProcessRunner& runner_;
};

// A workspace for tests: records the targets and answers with a fixed result.
class RecordingWorkspace final : public Workspace {
public:
    explicit RecordingWorkspace(bool result = true) : result_(result) {}

    bool open(const std::string& target) override;
    std::vector<std::string> opened() const;

private:
    bool result_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

// The desktop's workspace over the system process runner.
Workspace& systemWorkspace();

}  // namespace lumora::platform
