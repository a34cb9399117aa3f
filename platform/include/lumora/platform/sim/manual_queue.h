#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "lumora/platform/clock.h"
#include "lumora/platform/delayed_tasks.h"
#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// A queue that runs nothing until a test drains it. Thread-safe to post to; runUntilIdle() runs on
// the calling thread, which counts as the queue's own thread meanwhile. Delayed tasks follow the
// clock it was given (a ManualClock of its own by default) and run once that clock reaches them.
class ManualQueue final : public DispatchQueue {
public:
    ManualQueue();
    explicit ManualQueue(std::shared_ptr<Clock> clock);

    void post(Task task) override;
    void postAfter(std::chrono::milliseconds delay, Task task) override;
    bool isCurrent() const override;

    // Runs every task that is due, including tasks posted by those tasks; returns how many ran.
    std::size_t runUntilIdle();
    // Moves the queue's own manual clock (only when it has one) and runs what became due.
    std::size_t advance(std::chrono::milliseconds duration);

    std::size_t pendingCount() const;
    Clock& clock() const { return *clock_; }

private:
    bool takeNext(Task& task);

    std::shared_ptr<Clock> clock_;
    ManualClock* ownClock_ = nullptr;
    mutable std::mutex mutex_;
    std::deque<Task> ready_;
    DelayedTasks delayed_;
    std::thread::id runningOn_{};
};

}  // namespace lumora::platform
