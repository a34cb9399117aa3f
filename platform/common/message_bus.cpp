/*
 * Supplies the default behaviour of a message bus and an implementation held wholly in memory. A
 * post becomes a notification stamped with the names its sender owns, then reaches observers of
 * that name through the queue they registered with. The filtering variants only wrap the callback
 * and subscribe through observe(), so they rest on whatever bus implements it. In the in-memory
 * bus one mutex guards the observers, the owners, the posted list and the connection flag;
 * notifications and ownership changes are queued after it is released.
 */
#include "lumora/platform/message_bus.h"

#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace lumora::platform {

// Polls for the owner. The lookup comes before the deadline test, so a timeout of 0 still makes
// one check. With 50 ms the checks fall at about 0, 20, 40 and 60 ms, so the call can outlast its
// timeout by about one sleep. A lost connection ends the wait early.
bool MessageBus::waitForOwner(const std::string& name, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (ownerOf(name)) {
            return true;
        }
        if (!connected() || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A bus within the process hands each notification on before its post returns.
bool MessageBus::waitUntilOwnerHandled(const std::string& name, std::chrono::milliseconds) {
    return ownerOf(name).has_value();
}

MessageBus::ObserverId MessageBus::observeFrom(const std::string& name, const std::string& senderName,
                                               std::shared_ptr<DispatchQueue> queue, Observer observer) {
    // The subscription below is to the name from any sender; the wrapper then drops what does not
    // come from an owner of senderName. It relies on the ownedNames carried by the notification,
    // so ownership is judged as it stood at the post, not at delivery.
    watchName(senderName);
    return observe(name, std::move(queue),
                   [senderName, observer = std::move(observer)](const BusNotification& notification) {
                       const auto& owned = notification.sender.ownedNames;
                       if (std::find(owned.begin(), owned.end(), senderName) != owned.end()) {
                           observer(notification);
                       }
                   });
}

MessageBus::ObserverId MessageBus::observeKeys(const std::string& name, std::set<std::string> keys,
                                               std::shared_ptr<DispatchQueue> queue, Observer observer) {
    return observe(
        name, std::move(queue),
        [keys = std::move(keys), observer = std::move(observer)](const BusNotification& notification) {
            // Name and sender pass through whole. The observer is called even when none of its
            // keys are present, and then gets an empty userInfo.
            BusNotification kept{notification.name, {}, notification.sender};
            for (const auto& entry : notification.userInfo) {
                if (keys.count(entry.first) > 0) kept.userInfo.insert(entry);
            }
            observer(kept);
        });
}

std::optional<std::int64_t> MessageBus::processIdOf(const std::string&) { return std::nullopt; }

void MessageBus::notifyDesktop(const DesktopNotice&, std::function<void(bool shown)> done) {
    if (done) done(false);
}

bool MessageBus::connected() const { return true; }

MessageBus::ObserverId MessageBus::observeConnectionLoss(std::shared_ptr<DispatchQueue>, std::function<void()>) {
    return 0;
}

MessageBus::ObserverId MessageBus::observeOwner(const std::string&, std::shared_ptr<DispatchQueue>,
                                                std::function<void(bool)>) {
    return 0;
}

std::uint32_t currentUserId() { return static_cast<std::uint32_t>(::getuid()); }

SimulatedMessageBus::SimulatedMessageBus(std::string uniqueName) : uniqueName_(std::move(uniqueName)) {}

bool SimulatedMessageBus::post(const std::string& name, const BusUserInfo& userInfo) {
    if (!connected()) return false;
    // The owned names are left empty here because postAs() fills them in from the owner table.
    postAs(BusSender{uniqueName_, currentUserId(), {}}, name, userInfo);
    return true;
}

void SimulatedMessageBus::postAs(const BusSender& sender, const std::string& name,
                                 const BusUserInfo& userInfo) {
    std::vector<Entry> targets;
    BusNotification notification{name, userInfo, sender};
    {
        std::lock_guard lock(mutex_);
        for (const auto& [ownedName, owner] : owners_) {
            if (owner.uniqueName == sender.uniqueName) {
                notification.sender.ownedNames.push_back(ownedName);
            }
        }
        // Recorded before the connection is tested, so posted() also lists what postAs() was given
        // on a disconnected bus, though no observer receives it.
        posted_.push_back(notification);
        if (!connected_) return;
        for (const auto& entry : entries_) {
            if (entry.name == name) {
                targets.push_back(entry);
            }
        }
    }
    for (const auto& target : targets) {
        // The queued task holds only a weak reference. Once removeObserver() has dropped the
        // entry, deliveries still waiting in the queue find nothing to call; a strong reference
        // would let them run after the removal.
        std::weak_ptr<Observer> weak = target.observer;
        target.queue->post([weak, notification] {
            if (auto observer = weak.lock()) {
                (*observer)(notification);
            }
        });
    }
}

MessageBus::ObserverId SimulatedMessageBus::observe(const std::string& name,
                                                    std::shared_ptr<DispatchQueue> queue, Observer observer) {
    std::lock_guard lock(mutex_);
    const ObserverId id = nextId_++;
    entries_.push_back({id, name, std::move(queue), std::make_shared<Observer>(std::move(observer))});
    return id;
}

void SimulatedMessageBus::removeObserver(ObserverId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
    // Ids for all three kinds of observer come from the same counter, so one id matches at most
    // one of these containers and erasing it from the others does nothing.
    lossObservers_.erase(id);
    ownerObservers_.erase(id);
}

MessageBus::ObserverId SimulatedMessageBus::observeOwner(const std::string& name,
                                                         std::shared_ptr<DispatchQueue> queue,
                                                         std::function<void(bool owned)> changed) {
    std::lock_guard lock(mutex_);
    const ObserverId id = nextId_++;
    ownerObservers_.emplace(id, OwnerObserver{name, std::move(queue), std::move(changed)});
    return id;
}

bool SimulatedMessageBus::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

MessageBus::ObserverId SimulatedMessageBus::observeConnectionLoss(std::shared_ptr<DispatchQueue> queue,
                                                                  std::function<void()> lost) {
    std::lock_guard lock(mutex_);
    const ObserverId id = nextId_++;
    // An observer that comes after the loss is told through its queue straight away. Nothing is
    // stored for it, so removing the returned id later has no effect.
    if (!connected_) {
        queue->post(std::move(lost));
    } else {
        lossObservers_.emplace(id, std::make_pair(std::move(queue), std::move(lost)));
    }
    return id;
}

void SimulatedMessageBus::disconnect() {
    decltype(lossObservers_) told;
    {
        std::lock_guard lock(mutex_);
        // The exchange makes a second call return here. Swapping the observers out under the lock
        // means they are told once, and outside the lock.
        if (!std::exchange(connected_, false)) return;
        told.swap(lossObservers_);
        owners_.clear();
    }
    for (auto& [id, observer] : told) observer.first->post(std::move(observer.second));
}

bool SimulatedMessageBus::claimName(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (!connected_) return false;
    // emplace() leaves an existing owner in place. Claiming a name twice from this bus succeeds
    // both times, while a name held under another unique name gives false.
    auto [found, inserted] = owners_.emplace(name, BusSender{uniqueName_, currentUserId(), {}});
    return inserted || found->second.uniqueName == uniqueName_;
}

std::optional<BusSender> SimulatedMessageBus::ownerOf(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto found = owners_.find(name);
    if (found == owners_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void SimulatedMessageBus::setOwner(const std::string& name, std::optional<BusSender> owner) {
    std::vector<OwnerObserver> told;
    {
        std::lock_guard lock(mutex_);
        const bool owned = owners_.count(name) != 0;
        if (owner) {
            owners_[name] = *owner;
        } else {
            owners_.erase(name);
        }
        // Only a step between owned and unowned is told: none to A reports true, A to none reports
        // false, and A to B is silent. On a disconnected bus the table still changes, but nobody
        // is told.
        if (owned == owner.has_value() || !connected_) return;
        for (const auto& [id, observer] : ownerObservers_) {
            if (observer.name == name) told.push_back(observer);
        }
    }
    for (auto& observer : told) {
        observer.queue->post([changed = std::move(observer.changed), owned = owner.has_value()] { changed(owned); });
    }
}

std::vector<BusNotification> SimulatedMessageBus::posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

}  // namespace lumora::platform
