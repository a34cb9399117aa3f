/*
 * Runs posted tasks only when the caller asks, so that timing is under the caller's control. Tasks
 * wait in a ready list or, with a due time, in a delayed list; takeNext() moves due ones over and
 * hands out the front task. The mutex is released before a task runs, so tasks may post more work,
 * which the same run picks up.
 */
#include "lumora/platform/sim/manual_queue.h"
#include <utility>

namespace lumora::platform {

ManualQueue::ManualQueue() {
    auto clock = std::make_shared<ManualClock>();
    ownClock_ = clock.get();
    clock_ = std::move(clock);
}

ManualQueue::ManualQueue(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
    // Stays null for any other kind of clock; advance() then runs what is due but does not move
    // time.
    ownClock_ = dynamic_cast<ManualClock*>(clock_.get());
}

void ManualQueue::post(Task task) {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(task));
}

void ManualQueue::postAfter(std::chrono::milliseconds delay, Task task) {
    const auto due = clock_->monotonicNow() + delay;
    std::lock_guard lock(mutex_);
    delayed_.add(due, std::move(task));
}

bool ManualQueue::isCurrent() const {
    std::lock_guard lock(mutex_);
    return runningOn_ == std::this_thread::get_id();
}

bool ManualQueue::takeNext(Task& task) {
    const auto now = clock_->monotonicNow();
    std::lock_guard lock(mutex_);
    // Timers that fell due are queued behind what is ready, as a run loop would see them.
    while (auto due = delayed_.takeDue(now)) {
        ready_.push_back(std::move(*due));
    }
    if (ready_.empty()) {
        return false;
    }
    task = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

std::size_t ManualQueue::runUntilIdle() {
    const auto previous = [&] {
        std::lock_guard lock(mutex_);
        // The earlier value is kept and restored, so a nested run inside a task leaves isCurrent()
        // true for the outer one.
        return std::exchange(runningOn_, std::this_thread::get_id());
    }();
    std::size_t count = 0;
    Task task;
    while (takeNext(task)) {
        task();
        // Frees what the finished task captured before the next one is fetched.
        task = nullptr;
        ++count;
    }
    std::lock_guard lock(mutex_);
    runningOn_ = previous;
    return count;
}

std::size_t ManualQueue::advance(std::chrono::milliseconds duration) {
    std::size_t count = runUntilIdle();
    if (ownClock_ != nullptr) {
        // Time moves in one jump. From 0, advance(100ms) runs a timer due at 10 once; if it
        // re-arms for 10ms, the new due time is 110 and it waits.
        ownClock_->advance(duration);
    }
    return count + runUntilIdle();
}

std::size_t ManualQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return ready_.size() + delayed_.size();
}

}  // namespace lumora::platform
