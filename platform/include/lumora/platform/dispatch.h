#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace lumora::platform {

using Task = std::function<void()>;

// A queue of tasks that run one after another in the order they were posted. post() always
// enqueues, also when called from the queue's own thread: the task runs after the caller returns.
class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;

    virtual void post(Task task) = 0;
    // Runs the task no earlier than `delay` from now; tasks due at the same moment keep post order.
    virtual void postAfter(std::chrono::milliseconds delay, Task task) = 0;
    // True when called from inside a task of this queue.
    virtual bool isCurrent() const = 0;
};

// The process's main queue: the Qt event loop in the application, a ManualQueue in tests and a
// RunLoopQueue in the command-line tools. Until one is installed, a ManualQueue stands in.
DispatchQueue& mainQueue();
std::shared_ptr<DispatchQueue> mainQueuePtr();
void setMainQueue(std::shared_ptr<DispatchQueue> queue);

// The queue a service was given, or else the process's main queue: the default at the program's
// edge. The caller holds what it gets for as long as it posts, so a main queue replaced meanwhile
// stays alive.
inline std::shared_ptr<DispatchQueue> queueOrMain(std::shared_ptr<DispatchQueue> queue) {
    return queue ? queue : mainQueuePtr();
}

}  // namespace lumora::platform
