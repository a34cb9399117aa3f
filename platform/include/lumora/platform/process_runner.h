#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumora::platform {

// One child process to run. The program is arguments[0], an absolute path: it is started directly,
// never through a shell and without a PATH search, so no argument is ever interpreted.
struct ProcessRequest {
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> workingDirectory;
    // Zero waits without limit.
    std::chrono::milliseconds timeout{0};
    // What happens to a child still running at the time-out: killed, or left running (and reaped in
    // the background) for programs that hand over to a long-lived application.
    enum class OnTimeout { kill, leaveRunning };
    OnTimeout onTimeout = OnTimeout::kill;
    // Asked while the child runs, at least every kStopWaitingLook: true ends the wait as the time-out
    // does (a quit that must not wait for an opener). Called on the waiting thread.
    std::function<bool()> stopWaiting{};
    static constexpr std::chrono::milliseconds kStopWaitingLook{50};
};

struct ProcessResult {
    bool started = false;
    std::string startError;         // why it could not start, when `started` is false
    std::optional<int> exitCode;    // set when the child exited normally
    std::optional<int> termSignal;  // set when a signal ended it
    bool timedOut = false;
    std::string output;  // standard output and standard error, interleaved as written, capped

    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Runs child processes and waits for them. Blocks the calling thread: call it off the GUI thread.
// Implementations are thread-safe.
class ProcessRunner {
public:
    static constexpr std::size_t kMaxOutputBytes = 1 << 20;  // more is read and dropped

    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const ProcessRequest& request) = 0;
};

// The real runner of this machine (posix_spawn), shared by code that is not handed one.
ProcessRunner& systemProcessRunner();

// Ends the thread that reaps the children left running at their time-out, once the program quits: a
// child still running then is the system's to reap when this process has ended, and later children are
// left to it as well.
void stopReapingLeftChildren();

}  // namespace lumora::platform
