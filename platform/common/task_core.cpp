#include "lumora/platform/task_core.h"

#include <utility>

namespace lumora::platform {

// Only a post that finds the runner asleep wakes it: one busy with a task, or already woken by the post
// that filled the queue, takes this task in the same round, and a wake-up costs another CPU a switch.
void TaskCore::post(Task task) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        wake = ready_.empty() && waiting_ > 0;
        ready_.push_back(std::move(task));
        if (wake) {
            ++wakeUps_;
        }
    }
    if (wake) {
        wake_.notify_one();
    }
}

std::size_t TaskCore::wakeUps() const {
    std::lock_guard lock(mutex_);
    return wakeUps_;
}

void TaskCore::postAfter(std::chrono::milliseconds delay, Task task) {
    {
        std::lock_guard lock(mutex_);
        delayed_.add(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    wake_.notify_one();
}

bool TaskCore::runNext(std::unique_lock<std::mutex>& lock, bool wait, const bool& stop) {
    for (;;) {
        while (auto due = delayed_.takeDue(std::chrono::steady_clock::now())) {
            ready_.push_back(std::move(*due));
        }
        if (!ready_.empty()) {
            Task task = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            task();
            // Destroyed before the lock is taken again: what the task captured may post or lock.
            task = nullptr;
            lock.lock();
            return true;
        }
        if (stop || !wait) {
            return false;
        }
        ++waiting_;
        if (auto next = delayed_.nextDue()) {
            wake_.wait_until(lock, *next);
        } else {
            wake_.wait(lock);
        }
        --waiting_;
    }
}

}  // namespace lumora::platform
