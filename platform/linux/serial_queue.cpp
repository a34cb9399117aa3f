#include "lumora/platform/serial_queue.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "lumora/platform/running_work.h"

namespace lumora::platform {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {}

SerialQueue::~SerialQueue() {
    {
        auto lock = loop_->tasks.lock();
        loop_->stopping = true;
    }
    loop_->tasks.wakeAll();
    // A post racing the destruction is the owner's fault, as before; the once flag keeps the start and
    // this read apart.
    std::call_once(started_, [] {});
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // its loop is shared with it and goes when it ends
    } else {
        thread_.join();
    }
}

void SerialQueue::startThread() {
    std::call_once(started_, [this] {
        thread_ = std::thread([loop = loop_] { run(loop); });
        // Thread names are limited to 15 characters; a cut name is still a useful hint in a debugger.
        pthread_setname_np(thread_.native_handle(), label_.substr(0, 15).c_str());
    });
}

// Counted while it runs, under the queue's label: work that still runs at a program's end is named.
Task SerialQueue::counted(Task task) const {
    return [label = label_, task = std::move(task)] {
        const RunningWork running(label);
        task();
    };
}

void SerialQueue::post(Task task) {
    loop_->tasks.post(counted(std::move(task)));
    startThread();
}

void SerialQueue::postAfter(std::chrono::milliseconds delay, Task task) {
    loop_->tasks.postAfter(delay, counted(std::move(task)));
    startThread();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == loop_->threadId.load(); }

void SerialQueue::drain() {
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    post([&] {
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

// Stopping lets the tasks already posted run first: runNext returns false only when none is ready.
void SerialQueue::run(const std::shared_ptr<Loop>& loop) {
    loop->threadId = std::this_thread::get_id();  // before any task asks isCurrent()
    auto lock = loop->tasks.lock();
    while (loop->tasks.runNext(lock, true, loop->stopping)) {
    }
}

}  // namespace lumora::platform
