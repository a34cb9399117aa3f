/*
 * Keeps default values and the observers of single keys behind one mutex, in a state object held
 * by shared pointer. didChange copies the observers of the changed key under the lock, then posts
 * a delivery to each one's queue. The delivery holds the state only weakly and looks its id up
 * again just before the call, so an observer removed meanwhile is not called.
 */
#include <algorithm>
#include <vector>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/user_defaults.h"

namespace lumora::platform {

// Shared with the queued deliveries, so that a delivery still queued when its store goes away finds
// nothing to call.
struct UserDefaults::Shared {
    struct Observer {
        ObserverId id;
        std::string key;
        std::shared_ptr<DispatchQueue> queue;
        // Held by pointer, so the copies made for deliveries share one callable and its state.
        std::shared_ptr<std::function<void()>> onChange;
    };

    bool isRegistered(ObserverId id) const {
        std::lock_guard lock(mutex);
        return std::any_of(observers.begin(), observers.end(),
                           [id](const Observer& o) { return o.id == id; });
    }

    mutable std::mutex mutex;
    std::map<std::string, Value> defaults;
    std::vector<Observer> observers;
    ObserverId nextId = 1;
};

UserDefaults::UserDefaults() : shared_(std::make_shared<Shared>()) {}

void UserDefaults::registerDefaults(const std::map<std::string, Value>& defaults) {
    std::lock_guard lock(shared_->mutex);
    for (const auto& [key, value] : defaults) {
        // A key registered again takes the new value; keys not named in this call keep theirs.
        shared_->defaults[key] = value;
    }
}

std::optional<UserDefaults::Value> UserDefaults::registeredDefault(const std::string& key) const {
    std::lock_guard lock(shared_->mutex);
    const auto it = shared_->defaults.find(key);
    return it == shared_->defaults.end() ? std::nullopt : std::optional<Value>(it->second);
}

UserDefaults::ObserverId UserDefaults::addObserver(const std::string& key,
                                                   std::shared_ptr<DispatchQueue> queue,
                                                   std::function<void()> onChange) {
    std::lock_guard lock(shared_->mutex);
    // Ids are not reused, so a queued delivery cannot match a later observer.
    const ObserverId id = shared_->nextId++;
    shared_->observers.push_back(
        {id, key, std::move(queue), std::make_shared<std::function<void()>>(std::move(onChange))});
    return id;
}

void UserDefaults::removeObserver(ObserverId id) {
    std::lock_guard lock(shared_->mutex);
    std::erase_if(shared_->observers, [id](const Shared::Observer& o) { return o.id == id; });
}

void UserDefaults::didChange(const std::string& key) {
    std::vector<Shared::Observer> targets;
    {
        std::lock_guard lock(shared_->mutex);
        for (const auto& observer : shared_->observers) {
            if (observer.key == key) {
                targets.push_back(observer);
            }
        }
    }
    // Posted after the lock is released: a queue that runs its task at once would reach
    // isRegistered and lock the same mutex again.
    for (auto& target : targets) {
        target.queue->post(
            [weak = std::weak_ptr<Shared>(shared_), id = target.id, onChange = target.onChange] {
                const auto shared = weak.lock();
                if (shared && shared->isRegistered(id)) {
                    (*onChange)();
                }
            });
    }
}

}  // namespace lumora::platform
