/*
 * Answers process requests from a list of scripted rules instead of starting programs. Every
 * request is recorded first, answered or not, and one mutex guards both lists.
 */
#include "lumora/platform/sim/scripted_process_runner.h"

namespace lumora::platform {

void ScriptedProcessRunner::whenProgram(const std::string& program, ProcessResult result) {
    // The first argument must equal the program text exactly; a request without arguments never
    // matches.
    when(
        [program](const ProcessRequest& r) { return !r.arguments.empty() && r.arguments.front() == program; },
        std::move(result));
}

void ScriptedProcessRunner::when(Matcher matcher, ProcessResult result) {
    std::lock_guard lock(mutex_);
    rules_.push_back({std::move(matcher), std::move(result)});
}

ProcessResult ScriptedProcessRunner::run(const ProcessRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // Searched from the newest rule back, so a later rule overrides an earlier one: a general
    // answer goes in first, exceptions after it.
    for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
        if (rule->matcher(request)) {
            return rule->result;
        }
    }
    ProcessResult notStarted;
    notStarted.startError = "no scripted answer";
    return notStarted;
}

std::vector<ProcessRequest> ScriptedProcessRunner::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

ProcessResult ScriptedProcessRunner::exited(int code, std::string output) {
    ProcessResult result;
    result.started = true;
    result.exitCode = code;
    result.output = std::move(output);
    return result;
}

}  // namespace lumora::platform
