/*
 * Delivers named notifications synchronously, on the posting thread, to the observers registered
 * under that name, in the order they were added. ObserverToken owns one registration and removes
 * it through the center when reset or overwritten.
 */
#include "lumora/glassesdevice/notification_center.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace lumora::glassesdevice {

NotificationCenter::Token NotificationCenter::addObserver(std::string_view name, Observer observer) {
    std::lock_guard lock(mutex_);
    const Token token = next_++;
    entries_.push_back({token, std::string(name), std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& entry) { return entry.token == token; });
}

// Handlers are called from a copied list after the lock is released, so they may add, remove or
// post themselves. The shared pointers keep a handler alive if it is removed meanwhile, and it can
// then still run once after removeObserver has returned.
void NotificationCenter::post(std::string_view name, std::any object, UserInfo userInfo) {
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_) {
            if (entry.name == name) observers.push_back(entry.observer);
        }
    }
    const Notification notification{std::string(name), std::move(object), std::move(userInfo)};
    for (const auto& observer : observers) (*observer)(notification);
}

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), token_(std::exchange(other.token_, 0)) {}

// The old registration is removed before the new one is taken over; without the self check, a
// self-move would unregister its own observer.
ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        center_ = std::exchange(other.center_, nullptr);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

void ObserverToken::reset() {
    if (center_) center_->removeObserver(token_);
    center_ = nullptr;
}

}  // namespace lumora::glassesdevice
