#include "lumora/platform/serial_queue.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>

namespace lumora::platform {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {}

SerialQueue::~SerialQueue() {
    {
        auto lock = tasks_.lock();
        stopping_ = true;
    }
    tasks_.wakeAll();
    // A post racing the destruction is the owner's fault, as before; the once flag keeps the start and
    // this read apart.
    std::call_once(started_, [] {});
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::startThread() {
    std::call_once(started_, [this] {
        thread_ = std::thread([this] { run(); });
        // Thread names are limited to 15 characters; a cut name is still a useful hint in a debugger.
        pthread_setname_np(thread_.native_handle(), label_.substr(0, 15).c_str());
    });
}

void SerialQueue::post(Task task) {
    tasks_.post(std::move(task));
    startThread();
}

void SerialQueue::postAfter(std::chrono::milliseconds delay, Task task) {
    tasks_.postAfter(delay, std::move(task));
    startThread();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == threadId_.load(); }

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
void SerialQueue::run() {
    threadId_ = std::this_thread::get_id();  // before any task asks isCurrent()
    auto lock = tasks_.lock();
    while (tasks_.runNext(lock, true, stopping_)) {
    }
}

}  // namespace lumora::platform
