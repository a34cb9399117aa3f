#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "lumora/platform/linux/posix_process_runner.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/scripted_process_runner.h"
#include "lumora/platform/workspace.h"

using namespace lumora::platform;

namespace {

ProcessResult runArgs(std::vector<std::string> arguments, std::chrono::milliseconds timeout = {}) {
    ProcessRequest request;
    request.arguments = std::move(arguments);
    request.timeout = timeout;
    return PosixProcessRunner().run(request);
}

}  // namespace

TEST(PosixProcessRunner, ReportsExitCodeAndBothOutputStreams) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string output;
    };
    for (const auto& c : std::vector<Case>{
             {{"/bin/echo", "hello"}, 0, "hello\n"},
             {{"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, 3, "out\nerr\n"},
             // Arguments reach the program as they are: nothing expands them.
             {{"/bin/echo", "$(touch /tmp/lumora-never); *", "a b"},
              0,
              "$(touch /tmp/lumora-never); * a b\n"},
             {{"/bin/cat"}, 0, ""},  // standard input is empty, not the test's terminal
         }) {
        const ProcessResult result = runArgs(c.arguments);
        EXPECT_TRUE(result.started) << c.arguments.back();
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.back();
        EXPECT_EQ(result.output, c.output);
        EXPECT_FALSE(result.timedOut);
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/lumora-never"));
}

TEST(PosixProcessRunner, RefusesProgramsThatCannotStartOrAreNotAbsolute) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"/nonexistent/program"}, {"echo", "relative"}, {}, {"/etc/hostname"}}) {
        const ProcessResult result = runArgs(arguments);
        EXPECT_FALSE(result.started);
        EXPECT_FALSE(result.startError.empty());
        EXPECT_FALSE(result.succeeded());
    }
}

TEST(PosixProcessRunner, RunsInTheGivenWorkingDirectory) {
    TemporaryFolder folder;
    ProcessRequest request;
    request.arguments = {"/bin/pwd"};
    request.workingDirectory = folder.path();
    const ProcessResult result = PosixProcessRunner().run(request);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output, std::filesystem::canonical(folder.path()).string() + "\n");
}

TEST(PosixProcessRunner, KillsAChildPastItsTimeout) {
    const ProcessResult result = runArgs({"/bin/sleep", "30"}, std::chrono::milliseconds(100));
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.termSignal, SIGKILL);
    EXPECT_FALSE(result.succeeded());
}

TEST(PosixProcessRunner, ReturnsWhenTheChildExitsWhileAGrandchildKeepsTheOutputOpen) {
    // The grandchild inherits the output pipe; waiting for its end would block for its whole life.
    const ProcessResult result = runArgs({"/bin/sh", "-c", "/bin/sleep 30 & echo $!"});
    ASSERT_TRUE(result.succeeded());
    const int grandchild = std::stoi(result.output);
    EXPECT_EQ(::kill(grandchild, SIGKILL), 0);
}

// A child left running at its time-out (an opener waiting for the application it started) is reaped
// once it ends, by the process's one reaper thread: no zombie stays, and no thread is started per child.
TEST(PosixProcessRunner, ReapsAChildLeftRunningOnceItEnds) {
    ProcessRequest request;
    // It tells its process id at once, then outlives the time-out.
    request.arguments = {"/bin/sh", "-c", "echo $$; exec /bin/sleep 0.5"};
    request.timeout = std::chrono::milliseconds(200);
    request.onTimeout = ProcessRequest::OnTimeout::leaveRunning;
    const ProcessResult result = PosixProcessRunner().run(request);
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    const pid_t child = static_cast<pid_t>(std::stol(result.output));
    // Looked at without reaping (WNOWAIT): the test must not take the reaper's work.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the left child was never reaped";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(errno, ECHILD) << "the child is neither running nor left unreaped";
}

// A wait its caller ends (a quit while the desktop's opener waits for the program it started) returns at
// the next look, long before the child's end or the time-out, and leaves the child to the reaper.
TEST(PosixProcessRunner, AWaitItsCallerEndsReturnsAndLeavesTheChildRunning) {
    using std::chrono::steady_clock;
    ProcessRequest request;
    request.arguments = {"/bin/sleep", "3"};
    request.timeout = std::chrono::seconds(10);
    request.onTimeout = ProcessRequest::OnTimeout::leaveRunning;
    const auto started = steady_clock::now();
    int looks = 0;
    request.stopWaiting = [&] { return ++looks > 2; };
    const ProcessResult result = PosixProcessRunner().run(request);
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut) << "left running, as at a time-out";
    EXPECT_FALSE(result.exitCode);
    EXPECT_EQ(looks, 3);
    // Three looks apart by at most kStopWaitingLook each; the child alone would take 3 s.
    EXPECT_LT(steady_clock::now() - started, std::chrono::milliseconds(2500));
}

TEST(ScriptedProcessRunner, AnswersNewestMatchingRuleAndRecordsRequests) {
    ScriptedProcessRunner runner;
    runner.whenProgram("/usr/bin/zip", ScriptedProcessRunner::exited(0, "old"));
    runner.whenProgram("/usr/bin/zip", ScriptedProcessRunner::exited(12, "new"));
    ProcessRequest zip;
    zip.arguments = {"/usr/bin/zip", "-r", "out.zip", "."};
    const ProcessResult answered = runner.run(zip);
    EXPECT_EQ(answered.exitCode, 12);
    EXPECT_EQ(answered.output, "new");
    ProcessRequest other;
    other.arguments = {"/bin/true"};
    EXPECT_FALSE(runner.run(other).started);
    ASSERT_EQ(runner.requests().size(), 2u);
    EXPECT_EQ(runner.requests()[0].arguments, zip.arguments);
}

TEST(XdgWorkspace, StartsTheOpenerWithTheTargetAsItsOnlyArgument) {
    struct Case {
        ProcessResult answer;
        bool opened;
    };
    ProcessResult timedOut = ScriptedProcessRunner::exited(0);
    timedOut.exitCode.reset();
    timedOut.timedOut = true;  // still waiting for the application it started
    for (const auto& c : std::vector<Case>{{ScriptedProcessRunner::exited(0), true},
                                           {ScriptedProcessRunner::exited(4), false},
                                           {timedOut, true},
                                           {ProcessResult{}, false}}) {
        ScriptedProcessRunner runner;
        runner.whenProgram(XdgWorkspace::kOpener, c.answer);
        XdgWorkspace workspace(runner);
        EXPECT_EQ(workspace.open("/home/u/a file; rm -rf ~"), c.opened);
        ASSERT_EQ(runner.requests().size(), 1u);
        EXPECT_EQ(runner.requests()[0].arguments,
                  (std::vector<std::string>{"/usr/bin/xdg-open", "/home/u/a file; rm -rf ~"}));
        EXPECT_EQ(runner.requests()[0].onTimeout, ProcessRequest::OnTimeout::leaveRunning);
    }
}

TEST(XdgWorkspace, RefusesTargetsTheOpenerWouldTakeForOptions) {
    ScriptedProcessRunner runner;
    runner.whenProgram(XdgWorkspace::kOpener, ScriptedProcessRunner::exited(0));
    XdgWorkspace workspace(runner);
    EXPECT_FALSE(workspace.open("--help"));
    EXPECT_FALSE(workspace.open(""));
    EXPECT_TRUE(runner.requests().empty());
}
