#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/task_core.h"

namespace lumora::platform {

// A serial queue with a thread of its own, started by the first task posted: many queues of the
// program never get one, and a thread costs its start and its join. Destruction runs the tasks already
// posted (not the delayed ones still waiting) and joins the thread; destroyed by one of its own tasks
// (the task held the last reference), it cannot wait for itself: the thread then finishes those tasks
// after the task has returned and ends on its own.
class SerialQueue final : public DispatchQueue {
public:
    // Out of tasks, the thread sleeps until the next post.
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
    // What the thread works on; shared with it, so that it outlives a queue destroyed on that thread.
    struct Loop {
        TaskCore tasks;
        bool stopping = false;  // under tasks.lock()
        std::atomic<std::thread::id> threadId{};
    };
    static void run(const std::shared_ptr<Loop>& loop);
    Task counted(Task task) const;
    void startThread();

    std::string label_;
    std::shared_ptr<Loop> loop_ = std::make_shared<Loop>();
    std::once_flag started_;
    std::thread thread_;
};

}  // namespace lumora::platform
