#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "lumora/platform/delayed_tasks.h"
#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// What every queue that runs its tasks on one thread keeps: the tasks ready to run in post order,
// the delayed ones by due time, and the lock and wake-up signal around them. Any thread may post;
// one thread at a time runs.
class TaskCore {
public:
    void post(Task task);
    void postAfter(std::chrono::milliseconds delay, Task task);

    // The lock under which the owning queue also keeps its own flags.
    std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }
    // Wakes a runner that waits in runNext(), after the owner changed a flag under lock().
    void wakeAll() { wake_.notify_all(); }

    // Called with `lock` held. Runs the earliest task that is due, with the lock released while it
    // runs, and returns true. When none is due it returns false at once, unless `wait` is set: then
    // it waits for one, and returns false only once `stop` (read under the lock) is true.
    bool runNext(std::unique_lock<std::mutex>& lock, bool wait, const bool& stop);

    // How often a post has woken a waiting runner: a post that finds the runner awake wakes nobody.
    std::size_t wakeUps() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> ready_;
    DelayedTasks delayed_;
    std::size_t waiting_ = 0;  // runners asleep in runNext()
    std::size_t wakeUps_ = 0;
};

}  // namespace lumora::platform
