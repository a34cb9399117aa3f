/*
 * Pretends to start child processes and lets the caller decide when each one exits. spawn()
 * records the request and keeps the child until exit() is called with its pid, which posts the
 * exit handler to the child's queue. Terminating a child only notes its pid in a list shared with
 * the spawner; it does not make the child exit.
 */
#include <algorithm>

#include "lumora/platform/child_process.h"

namespace lumora::platform {

struct ScriptedProcessSpawner::Child final : ChildProcess {
    Child(int childPid, std::shared_ptr<std::vector<int>> terminatedList, std::mutex& listMutex)
        : pid_(childPid), terminated_(std::move(terminatedList)), mutex_(listMutex) {}

    int pid() const override { return pid_; }
    void terminate() override {
        std::lock_guard lock(mutex_);
        terminated_->push_back(pid_);
    }

    int pid_;
    std::shared_ptr<std::vector<int>> terminated_;
    std::mutex& mutex_;
    std::weak_ptr<DispatchQueue> queue;
    ExitHandler onExit;
};

std::shared_ptr<ChildProcess> ScriptedProcessSpawner::spawn(const SpawnRequest& request,
                                                            std::shared_ptr<DispatchQueue> queue,
                                                            ExitHandler onExit, std::string& error) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // The error is used up by this one spawn, so the next succeeds. A failed spawn is recorded in
    // requests_ but takes no pid.
    if (nextError_) {
        error = *std::exchange(nextError_, std::nullopt);
        return nullptr;
    }
    auto child = std::make_shared<Child>(nextPid_++, terminated_, mutex_);
    // Held weakly, so a waiting child does not keep its queue alive.
    child->queue = queue;
    child->onExit = std::move(onExit);
    children_.push_back(child);
    return child;
}

void ScriptedProcessSpawner::failNextSpawn(std::string error) {
    std::lock_guard lock(mutex_);
    nextError_ = std::move(error);
}

std::vector<SpawnRequest> ScriptedProcessSpawner::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<int> ScriptedProcessSpawner::terminated() const {
    std::lock_guard lock(mutex_);
    return *terminated_;
}

void ScriptedProcessSpawner::exit(int pid, ExitStatus status) {
    std::shared_ptr<Child> child;
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(children_.begin(), children_.end(),
                                     [pid](const std::shared_ptr<Child>& c) { return c->pid_ == pid; });
        if (it == children_.end()) {
            return;
        }
        child = *it;
        // Removed before the handler is posted, so a second exit for the same pid finds nothing
        // and the handler is posted at most once.
        children_.erase(it);
    }
    // Done outside the lock. If the queue is gone or no handler was given, the exit passes
    // silently.
    if (auto queue = child->queue.lock(); queue && child->onExit) {
        queue->post([onExit = child->onExit, status] { onExit(status); });
    }
}

}  // namespace lumora::platform
