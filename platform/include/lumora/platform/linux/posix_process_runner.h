#pragma once

#include "lumora/platform/process_runner.h"

namespace lumora::platform {

// Starts children with posix_spawn: standard input from /dev/null, standard output and error into
// one pipe, the parent's environment.
class PosixProcessRunner final : public ProcessRunner {
public:
    ProcessResult run(const ProcessRequest& request) override;
};

}  // namespace lumora::platform
