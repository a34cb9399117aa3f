#pragma once

#include <chrono>
#include <thread>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/task_core.h"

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
    TaskCore tasks_;
    bool quit_ = false;            // under tasks_.lock()
    std::thread::id runningOn_{};  // under tasks_.lock()
};

}  // namespace lumora::platform
