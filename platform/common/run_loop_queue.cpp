/*
 * Runs posted tasks on whichever thread calls run() or runPending(), and remembers that thread so
 * isCurrent() can answer. The task list's own lock also guards the quit flag and the thread id.
 */
#include "lumora/platform/run_loop_queue.h"

#include <utility>

namespace lumora::platform {

void RunLoopQueue::post(Task task) { tasks_.post(std::move(task)); }

void RunLoopQueue::postAfter(std::chrono::milliseconds delay, Task task) {
    tasks_.postAfter(delay, std::move(task));
}

bool RunLoopQueue::isCurrent() const {
    auto lock = tasks_.lock();
    return runningOn_ == std::this_thread::get_id();
}

void RunLoopQueue::run() {
    auto lock = tasks_.lock();
    quit_ = false;
    runningOn_ = std::this_thread::get_id();
    while (!quit_ && tasks_.runNext(lock, true, quit_)) {
    }
    runningOn_ = {};
}

void RunLoopQueue::runPending() {
    auto lock = tasks_.lock();
    // Restored afterwards, so a call from within a task of run() leaves isCurrent() true for the
    // rest of that task.
    const auto previous = std::exchange(runningOn_, std::this_thread::get_id());
    while (tasks_.runNext(lock, false, quit_)) {
    }
    runningOn_ = previous;
}

void RunLoopQueue::quit() {
    {
        auto lock = tasks_.lock();
        quit_ = true;
    }
    tasks_.wakeAll();
}

}  // namespace lumora::platform
