#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "lumora/platform/process_runner.h"

namespace lumora::platform {

// A runner for tests: answers from a script instead of starting anything and records every request.
// A request that no rule matches gets a result that did not start. Thread-safe.
class ScriptedProcessRunner final : public ProcessRunner {
public:
    using Matcher = std::function<bool(const ProcessRequest&)>;

    // Rules are tried newest first, so a test can override an earlier answer.
    void whenProgram(const std::string& program, ProcessResult result);
    void when(Matcher matcher, ProcessResult result);

    ProcessResult run(const ProcessRequest& request) override;

    std::vector<ProcessRequest> requests() const;

    static ProcessResult exited(int code, std::string output = {});

private:
    struct Rule {
        Matcher matcher;
        ProcessResult result;
    };
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    std::vector<ProcessRequest> requests_;
};

}  // namespace lumora::platform
