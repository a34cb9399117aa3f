/*
 * Keeps a list of named observers and delivers notifications to them through a queue, with an
 * in-process centre as a thin layer on top. Delivery has two stages: the matching observers are
 * picked under the lock at the post, and each queued task checks again that its observer is still
 * registered before calling it. Observers run without the lock held, so they may add or remove
 * observers themselves.
 */
#include <algorithm>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/notification_center.h"

namespace lumora::platform {

NotificationCenter::ObserverId ObserverList::add(const std::string& name,
                                                 NotificationCenter::Observer observer) {
    std::lock_guard lock(mutex_);
    const auto id = nextId_++;
    entries_.push_back(Entry{id, name, std::make_shared<NotificationCenter::Observer>(std::move(observer))});
    return id;
}

// Returns the name the observer was registered under, or an empty string for an unknown id.
std::string ObserverList::remove(NotificationCenter::ObserverId id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) {
        return {};
    }
    std::string name = it->name;
    entries_.erase(it);
    return name;
}

bool ObserverList::hasObservers(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

void ObserverList::deliver(const std::string& name, const NotificationUserInfo& userInfo) const {
    std::vector<std::pair<NotificationCenter::ObserverId, std::shared_ptr<NotificationCenter::Observer>>>
        targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry.name == name) {
                targets.emplace_back(entry.id, entry.observer);
            }
        }
    }
    const auto queue = queueOrMain(mainQueue_);
    for (auto& [id, observer] : targets) {
        // weak_from_this() needs the list to be owned by a shared_ptr; otherwise the weak
        // reference is empty and the task returns without calling. The strong reference to the
        // observer keeps the function alive if it is removed while it runs.
        queue->post([weak = weak_from_this(), id = id, observer = observer, name, userInfo] {
            // The centre may be gone or the observer removed since the post.
            auto self = weak.lock();
            if (!self) {
                return;
            }
            {
                std::lock_guard lock(self->mutex_);
                if (std::none_of(self->entries_.begin(), self->entries_.end(),
                                 [id](const Entry& e) { return e.id == id; })) {
                    return;
                }
            }
            (*observer)(name, userInfo);
        });
    }
}

bool InProcessNotificationCenter::post(const std::string& name, const NotificationUserInfo& userInfo) {
    observers_->deliver(name, userInfo);
    // True means the notification was handed on, even if nobody observes the name.
    return true;
}

NotificationCenter::ObserverId InProcessNotificationCenter::addObserver(const std::string& name,
                                                                        Observer observer) {
    return observers_->add(name, std::move(observer));
}

void InProcessNotificationCenter::removeObserver(ObserverId id) { observers_->remove(id); }

// Accepts 1 to 255 ASCII letters, digits and underscores, not starting with a digit: "a9" passes,
// while "9a" and "a.b" do not.
bool isValidNotificationName(const std::string& name) {
    if (name.empty() || name.size() > 255 || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace lumora::platform
