#include "lumora/platform/run_loop_queue.h"
#include <utility>

namespace lumora::platform {

void RunLoopQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void RunLoopQueue::postAfter(std::chrono::milliseconds delay, Task task) {
    {
        std::lock_guard lock(mutex_);
        delayed_.add(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    wake_.notify_one();
}

bool RunLoopQueue::isCurrent() const {
    std::lock_guard lock(mutex_);
    return runningOn_ == std::this_thread::get_id();
}

bool RunLoopQueue::runOne(std::unique_lock<std::mutex>& lock, bool wait) {
    for (;;) {
        while (auto due = delayed_.takeDue(std::chrono::steady_clock::now())) {
            ready_.push_back(std::move(*due));
        }
        if (!ready_.empty()) {
            Task task = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            return true;
        }
        if (quit_ || !wait) {
            return false;
        }
        if (auto next = delayed_.nextDue()) {
            wake_.wait_until(lock, *next);
        } else {
            wake_.wait(lock);
        }
    }
}

void RunLoopQueue::run() {
    std::unique_lock lock(mutex_);
    quit_ = false;
    runningOn_ = std::this_thread::get_id();
    while (!quit_ && runOne(lock, true)) {
    }
    runningOn_ = {};
}

void RunLoopQueue::runPending() {
    std::unique_lock lock(mutex_);
    const auto previous = std::exchange(runningOn_, std::this_thread::get_id());
    while (runOne(lock, false)) {
    }
    runningOn_ = previous;
}

void RunLoopQueue::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}

}  // namespace lumora::platform
