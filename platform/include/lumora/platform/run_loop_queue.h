#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "lumora/platform/delayed_tasks.h"
#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// A main queue for programs without Qt: the thread that calls run() executes the tasks until
// quit() is called. Thread-safe to post to.
class RunLoopQueue final : public DispatchQueue {
public:
    void post(Task task) override;
    void postAfter(std::chrono::milliseconds delay, Task task) override;
    bool isCurrent() const override;

    void run();
    // Runs what is due now and returns without waiting.
    void runPending();
    void quit();

private:
    bool runOne(std::unique_lock<std::mutex>& lock, bool wait);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> ready_;
    DelayedTasks delayed_;
    bool quit_ = false;
    std::thread::id runningOn_{};
};

}  // namespace lumora::platform
