/*
 * Starts real shell and sleep children through PosixProcessSpawner and checks how their end is
 * reported and what becomes of them once the handle or the spawning thread is gone. An exit
 * callback runs when the test drains the ManualQueue it passed to spawn, so a test that expects a
 * status loops in pumpUntil. The callbacks write to locals of the test body, which are read after
 * that drain. Tests that release the handle expect no callback and look at the process itself, by
 * signal or through /proc.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lumora/platform/child_process.h"
#include "lumora/platform/sim/manual_queue.h"

using namespace lumora::platform;
using namespace std::chrono_literals;

namespace {

// Drains the queue until the predicate holds or 30 seconds of real time pass (the child is real; the
// bound is for a fault, a busy machine must not reach it).
template <typename Done>
bool pumpUntil(ManualQueue& queue, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        queue.runUntilIdle();
        std::this_thread::sleep_for(5ms);
    }
    // Asked once more, so a status that arrived in the last drain counts even when the deadline
    // passed meanwhile.
    return done();
}

}  // namespace

TEST(PosixProcessSpawner, TheChildSeesItsEnvironmentAndItsEndArrivesOnTheQueue) {
    auto queue = std::make_shared<ManualQueue>();
    PosixProcessSpawner spawner;
    std::optional<ExitStatus> status;
    std::string error;
    // The shell expands the variable, so exit code 3 can only come from the environment handed
    // over; with the variable unset, a bare exit would give 0.
    auto child = spawner.spawn(
        {{"/bin/sh", "-c", "exit $LUMORA_SPAWN_CODE"}, {{"LUMORA_SPAWN_CODE", "3"}}, {}}, queue,
        [&](const ExitStatus& s) { status = s; }, error);
    ASSERT_TRUE(child) << error;
    EXPECT_GT(child->pid(), 0);
    ASSERT_TRUE(pumpUntil(*queue, [&] { return status.has_value(); }));
    EXPECT_EQ(status->exitCode, 3);
}

TEST(PosixProcessSpawner, TerminateEndsTheChildAndRelativeProgramsAreRefused) {
    auto queue = std::make_shared<ManualQueue>();
    PosixProcessSpawner spawner;
    std::optional<ExitStatus> status;
    std::string error;
    auto child = spawner.spawn(
        {{"/bin/sleep", "30"}, {}, {}}, queue, [&](const ExitStatus& s) { status = s; }, error);
    ASSERT_TRUE(child) << error;
    child->terminate();
    ASSERT_TRUE(pumpUntil(*queue, [&] { return status.has_value(); }));
    EXPECT_EQ(status->termSignal, 15);

    EXPECT_FALSE(spawner.spawn({{"sleep", "1"}, {}, {}}, queue, nullptr, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // An absolute path gets past the refusal tested above, so the failure is the system's own
    // ENOENT text, already in error when spawn returns.
    EXPECT_FALSE(spawner.spawn({{"/nonexistent/lumora-spawn-test"}, {}, {}}, queue, nullptr, error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST(PosixProcessSpawner, ReleasingTheHandleLeavesTheChildRunningAndReturnsAtOnce) {
    auto queue = std::make_shared<ManualQueue>();
    PosixProcessSpawner spawner;
    std::string error;
    bool notified = false;
    auto child = spawner.spawn(
        {{"/bin/sleep", "30"}, {}, {}}, queue, [&](const ExitStatus&) { notified = true; }, error);
    ASSERT_TRUE(child);
    const int pid = child->pid();
    child.reset();
    // Signal 0 delivers nothing and only asks whether the pid exists.
    EXPECT_EQ(::kill(pid, 0), 0) << "still running";
    ::kill(pid, SIGKILL);
    queue->runUntilIdle();
    EXPECT_FALSE(notified);
}

namespace {

// The state letter of /proc/PID/stat ('Z' for a zombie), or none when the process is gone.
std::optional<char> processState(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return std::nullopt;
    }
    // The program name stands in parentheses and may itself hold spaces or ')', so the last ')' is
    // the one that closes it. In "123 (sleep) S 1" it is at index 10 and the state at 12.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? std::optional(text[close + 2])
                                                                 : std::nullopt;
}

}  // namespace

TEST(PosixProcessSpawner, AReleasedChildIsReapedWhenItEnds) {
    auto queue = std::make_shared<ManualQueue>();
    PosixProcessSpawner spawner;
    std::string error;
    auto child = spawner.spawn(
        {{"/bin/sleep", "0.2"}, {}, {}}, queue, [](const ExitStatus&) {}, error);
    ASSERT_TRUE(child) << error;
    const int pid = child->pid();
    child.reset();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // A zombie still has its stat entry, so the loop ends early only once the child is reaped. The
    // queue is not drained here: reaping must not depend on it.
    while (processState(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(processState(pid), std::nullopt) << "left as a zombie";
}

TEST(PosixProcessSpawner, TheChildEndsWithTheThreadThatStartedIt) {
    auto queue = std::make_shared<ManualQueue>();
    PosixProcessSpawner spawner;
    std::optional<ExitStatus> status;
    std::shared_ptr<ChildProcess> child;
    std::string error;
    // As when the application dies: the spawning thread goes, and the child with it.
    std::thread([&] {
        child = spawner.spawn(
            {{"/bin/sleep", "30"}, {}, {}}, queue, [&](const ExitStatus& s) { status = s; }, error);
    }).join();
    // The handle outlives the joined thread, so its release cannot be what ends the child.
    ASSERT_TRUE(child) << error;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpUntil(*queue, [&] { return status.has_value(); }));
    // The sleep alone would last about 30 s, so an end within 20 s was forced.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(status->termSignal, SIGTERM);
}
