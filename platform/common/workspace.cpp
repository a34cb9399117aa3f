/*
 * Opens a target by running an external opener on it, or, in the recording variant, only notes the
 * target and returns a stored result.
 */
#include "lumora/platform/workspace.h"

#include "lumora/platform/process_runner.h"

namespace lumora::platform {

XdgWorkspace::XdgWorkspace(ProcessRunner& runner) : runner_(runner) {}

bool XdgWorkspace::open(const std::string& target) { return handOver(target, nullptr); }

bool XdgWorkspace::handOver(const std::string& target, const std::function<bool()>& stopWaiting) {
    // "--" is not understood by every opener; a target that starts with "-" could pass for an option.
    if (target.empty() || target.front() == '-') {
        return false;
    }
    ProcessRequest request;
    request.arguments = {kOpener, target};
    request.timeout = std::chrono::seconds(10);
    request.onTimeout = ProcessRequest::OnTimeout::leaveRunning;
    request.stopWaiting = stopWaiting;
    const ProcessResult result = runner_.run(request);
    // An opener still running after ten seconds counts as success, since it started and has
    // reported no failure; one that ends in time must exit with 0.
    return result.started && (result.timedOut || result.exitCode == 0);
}

bool RecordingWorkspace::open(const std::string& target) {
    std::lock_guard lock(mutex_);
    opened_.push_back(target);
    return result_;
}

std::vector<std::string> RecordingWorkspace::opened() const {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so the caller can read it while other threads go on opening
    // targets.
    return opened_;
}

Workspace& systemWorkspace() {
    static XdgWorkspace workspace(systemProcessRunner());
    return workspace;
}

}  // namespace lumora::platform
