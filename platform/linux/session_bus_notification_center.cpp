/*
 * Carries named notifications between processes as signals on the D-Bus session bus, with the user
 * info as a map of strings. Posting emits one signal whose member is the notification name. A
 * match rule brings such signals in on the connection's event loop thread, and its handler passes
 * them to the shared observer list. One match serves a name however many observers it has, and the
 * mutex guards the map of matches.
 */
#include <sdbus-c++/sdbus-c++.h>

#include <map>

#include "lumora/platform/notification_center.h"

namespace lumora::platform {
namespace {

class SessionBusNotificationCenter final : public NotificationCenter {
public:
    explicit SessionBusNotificationCenter(std::unique_ptr<sdbus::IConnection> connection)
        : connection_(std::move(connection)),
          sender_(sdbus::createObject(*connection_, kNotificationObjectPath)) {
        // Started last, when the sender exists: from here on match handlers can run on another
        // thread.
        connection_->enterEventLoopAsync();
    }

    ~SessionBusNotificationCenter() override {
        {
            // Dropping the slots first takes the matches off while the connection and its loop
            // still run.
            std::lock_guard lock(mutex_);
            matches_.clear();
        }
        connection_->leaveEventLoop();
    }

    bool post(const std::string& name, const NotificationUserInfo& userInfo) override {
        if (!isValidNotificationName(name)) {
            return false;
        }
        try {
            auto signal = sender_->createSignal(kNotificationInterface, name);
            signal << std::map<std::string, std::string>(userInfo.begin(), userInfo.end());
            // Success means the signal was handed over for sending, not that anyone received it.
            sender_->emitSignal(signal);
            return true;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    ObserverId addObserver(const std::string& name, Observer observer) override {
        const ObserverId id = observers_->add(name, std::move(observer));
        if (!isValidNotificationName(name)) {
            return id;  // nothing can arrive under such a name
        }
        std::lock_guard lock(mutex_);
        if (matches_.count(name) == 0) {
            const std::string rule = std::string("type='signal',interface='") + kNotificationInterface +
                                     "',member='" + name + "'";
            // The handler must not keep the list alive: once the list is gone, lock() gives null
            // and the signal is dropped.
            std::weak_ptr<ObserverList> weak = observers_;
            try {
                // When this throws, no entry is stored: the observer keeps its id, and the next
                // addObserver for the name tries again.
                matches_.emplace(name, connection_->addMatch(rule, [weak, name](sdbus::Message& message) {
                    std::map<std::string, std::string> userInfo;
                    try {
                        message >> userInfo;
                    } catch (const sdbus::Error&) {
                        return;  // a signal of another shape under our interface: not ours to read
                    }
                    if (auto observers = weak.lock()) {
                        observers->deliver(name, NotificationUserInfo(userInfo.begin(), userInfo.end()));
                    }
                }));
            } catch (const sdbus::Error&) {
            }
        }
        return id;
    }

    void removeObserver(ObserverId id) override {
        const std::string name = observers_->remove(id);
        // The match goes only with the last observer of its name.
        if (!name.empty() && !observers_->hasObservers(name)) {
            std::lock_guard lock(mutex_);
            matches_.erase(name);
        }
    }

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> sender_;
    std::shared_ptr<ObserverList> observers_ = std::make_shared<ObserverList>();
    std::mutex mutex_;
    std::map<std::string, sdbus::Slot> matches_;
};

}  // namespace

std::unique_ptr<NotificationCenter> makeSessionBusNotificationCenter() {
    try {
        return std::make_unique<SessionBusNotificationCenter>(sdbus::createSessionBusConnection());
    } catch (const sdbus::Error&) {
        return nullptr;
    }
}

}  // namespace lumora::platform
