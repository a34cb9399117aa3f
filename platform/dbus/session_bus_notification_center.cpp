#include <map>
#include <type_traits>

#include "lumora/platform/message_bus.h"
#include "lumora/platform/notification_center.h"

namespace lumora::platform {
namespace {

// Posts to whatever the process's main queue is when a notification arrives.
class CurrentMainQueue final : public DispatchQueue {
public:
    void post(Task task) override { mainQueue().post(std::move(task)); }
    void postAfter(std::chrono::milliseconds delay, Task task) override {
        mainQueue().postAfter(delay, std::move(task));
    }
    bool isCurrent() const override { return mainQueue().isCurrent(); }
};

// Texts as they are; numbers and truth values of an a{sv} dictionary in their plain text form; values
// of other types have none and are left out.
NotificationUserInfo textsOf(const BusUserInfo& userInfo) {
    NotificationUserInfo texts;
    for (const auto& [key, value] : userInfo) {
        if (const auto* kept = std::get_if<BusOpaqueValue>(&value)) {
            if (kept->integer) {
                texts[key] = std::to_string(*kept->integer);
            }
            continue;
        }
        texts[key] = std::visit(
            [](const auto& v) -> std::string {
                using Value = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<Value, std::string>) {
                    return v;
                } else if constexpr (std::is_same_v<Value, bool>) {
                    return v ? "1" : "0";
                } else if constexpr (std::is_same_v<Value, BusOpaqueValue>) {
                    return {};
                } else {
                    return std::to_string(v);
                }
            },
            value);
    }
    return texts;
}

// The centre over the process's one bus connection, so that a name claimed on that connection is the
// sender of every post.
class SessionBusNotificationCenter final : public NotificationCenter {
public:
    explicit SessionBusNotificationCenter(std::shared_ptr<MessageBus> bus) : bus_(std::move(bus)) {}

    ~SessionBusNotificationCenter() override {
        std::lock_guard lock(mutex_);
        for (const auto& [id, busId] : observers_) {
            bus_->removeObserver(busId);
        }
    }

    bool post(const std::string& name, const NotificationUserInfo& userInfo) override {
        return bus_->post(name, BusUserInfo(userInfo.begin(), userInfo.end()));
    }

    ObserverId addObserver(const std::string& name, Observer observer) override {
        const auto busId =
            bus_->observe(name, queue_, [observer = std::move(observer)](const BusNotification& n) {
                observer(n.name, textsOf(n.userInfo));
            });
        std::lock_guard lock(mutex_);
        const ObserverId id = nextId_++;
        observers_.emplace(id, busId);
        return id;
    }

    void removeObserver(ObserverId id) override {
        std::lock_guard lock(mutex_);
        if (auto found = observers_.find(id); found != observers_.end()) {
            bus_->removeObserver(found->second);
            observers_.erase(found);
        }
    }

private:
    std::shared_ptr<MessageBus> bus_;
    std::shared_ptr<DispatchQueue> queue_ = std::make_shared<CurrentMainQueue>();
    std::mutex mutex_;
    std::map<ObserverId, MessageBus::ObserverId> observers_;
    ObserverId nextId_ = 1;
};

}  // namespace

std::unique_ptr<NotificationCenter> makeSessionBusNotificationCenter() {
    auto bus = sessionMessageBus();
    if (!bus) {
        return nullptr;
    }
    return std::make_unique<SessionBusNotificationCenter>(std::move(bus));
}

}  // namespace lumora::platform
