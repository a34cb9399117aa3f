#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/task_core.h"

namespace lumora::platform {

// A serial queue with a thread of its own, started by the first task posted: many queues of the
// program never get one, and a thread costs its start and its join. Destruction runs the tasks already
// posted (not the delayed ones still waiting) and joins the thread.
class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(Task task) override;
    void postAfter(std::chrono::milliseconds delay, Task task) override;
    bool isCurrent() const override;

    // Blocks until every task posted before this call has run. Never call it from the queue itself.
    void drain();

    const std::string& label() const { return label_; }

private:
    void run();
    void startThread();

    std::string label_;
    TaskCore tasks_;
    bool stopping_ = false;  // under tasks_.lock()
    std::once_flag started_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
};

}  // namespace lumora::platform
