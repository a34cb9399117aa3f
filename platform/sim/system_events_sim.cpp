/*
 * Keeps a list of wake observers and, on a simulated wake, posts each one's callback to the queue
 * it registered with. The list sits in a shared state that posted tasks hold only weakly, so a
 * task that runs after the state is gone does nothing.
 */
#include <algorithm>

#include "lumora/platform/system_events.h"

namespace lumora::platform {

SystemEvents::ObserverId SimulatedSystemEvents::addScreensDidWakeObserver(
    std::shared_ptr<DispatchQueue> queue, std::function<void()> onWake) {
    std::lock_guard lock(state_->mutex);
    // Ids are not reused, so a task still pending for a removed observer cannot match a later one.
    const ObserverId id = state_->nextId++;
    state_->entries.push_back(
        {id, std::move(queue), std::make_shared<std::function<void()>>(std::move(onWake))});
    return id;
}

void SimulatedSystemEvents::removeObserver(ObserverId id) {
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->entries, [id](const Entry& e) { return e.id == id; });
}

void SimulatedSystemEvents::simulateScreensDidWake() {
    std::vector<Entry> targets;
    {
        std::lock_guard lock(state_->mutex);
        // Copied so that post runs without the lock; observers added after this point miss this
        // wake.
        targets = state_->entries;
    }
    for (const auto& target : targets) {
        target.queue->post([weak = std::weak_ptr<State>(state_), id = target.id, onWake = target.onWake] {
            const auto state = weak.lock();
            if (!state) {
                return;
            }
            {
                // Registration is checked again when the task runs, because the observer may have
                // been removed since the post. The lock is released before the callback, which may
                // therefore add or remove observers itself.
                std::lock_guard lock(state->mutex);
                if (std::none_of(state->entries.begin(), state->entries.end(),
                                 [id](const Entry& e) { return e.id == id; })) {
                    return;
                }
            }
            (*onWake)();
        });
    }
}

std::size_t SimulatedSystemEvents::observerCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries.size();
}

}  // namespace lumora::platform
