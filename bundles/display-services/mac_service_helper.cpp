#include "mac_service_helper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "utf8_text.h"

namespace lumora::macservice {

namespace {

std::atomic<bool> sharedMade{false};

}  // namespace

std::optional<RelayMessage> decodeRelayMessage(const platform::BusUserInfo& userInfo) {
    auto method = userInfo.find("method");
    if (method == userInfo.end() || !std::holds_alternative<std::string>(method->second)) {
        return std::nullopt;
    }
    RelayMessage message;
    message.method = std::get<std::string>(method->second);
    if (auto param = userInfo.find("param");
        param != userInfo.end() && std::holds_alternative<std::string>(param->second)) {
        message.param = std::get<std::string>(param->second);
    }
    if (auto requestId = userInfo.find("requestId"); requestId != userInfo.end()) {
        message.requestId = requestId->second;
    }
    return message;
}

MacServiceHelper::MacServiceHelper(std::shared_ptr<platform::MessageBus> bus, MessageCallback callback)
    : bus_(std::move(bus)), callback_(callback) {
    observerThread_ = std::make_shared<platform::SerialQueue>("kavoMacService.relay");
    // Listen before claiming the name: the application starts asking once it sees the name, and a
    // request sent in between would be lost. The plug-in checks that replies come from that name.
    // Only the application's messages are read at all: a stranger flooding the bus must not hold up
    // the application's requests behind its own.
    observer_ = bus_->observeFrom(
        kLCXToVeyra, kApplicationBusName, observerThread_,
        [this](const platform::BusNotification& notification) { processLCXCommand(notification); });
    bus_->claimName(kRelayBusName);
}

MacServiceHelper::~MacServiceHelper() { stopObserverThread(); }

MacServiceHelper& MacServiceHelper::shared(MessageCallback firstCallback) {
    // Never destroyed: the host may call in while the process exits; kavoMacService_stop ends the thread.
    static MacServiceHelper* helper = [firstCallback] {
        auto bus = platform::sessionMessageBus();
        if (!bus) {
            bus = std::make_shared<platform::SimulatedMessageBus>();
        }
        sharedMade = true;
        return new MacServiceHelper(std::move(bus), firstCallback);
    }();
    // A host may exit without kavoMacService_stop while messages arrive: the relay's thread ends before
    // the statics it uses go, which were all made before this registration.
    static const bool stopsAtExit = std::atexit([] { helper->stopObserverThread(); }) == 0;
    (void)stopsAtExit;
    return *helper;
}

bool MacServiceHelper::sharedExists() { return sharedMade.load(); }

void MacServiceHelper::sendToLCXCommand(const std::string& method, const std::string& param) {
    bus_->post(kVeyraToLCX, {{"method", method}, {"param", param}});
}

void MacServiceHelper::stopObserverThread() {
    std::shared_ptr<platform::SerialQueue> thread;
    {
        std::lock_guard lock(stopping_);
        shouldStopThread_ = true;
        if (observer_ != 0) {
            bus_->removeObserver(observer_);
            observer_ = 0;
        }
        thread = std::move(observerThread_);
    }
    // Joins the relay's thread; stopped from the host's callback, the thread ends once the callback
    // has returned.
    thread.reset();
}

bool MacServiceHelper::fromApplication(const platform::BusSender& sender) const {
    const bool owner = std::find(sender.ownedNames.begin(), sender.ownedNames.end(), kApplicationBusName) !=
                       sender.ownedNames.end();
    return owner && sender.uid == platform::currentUserId();
}

void MacServiceHelper::processLCXCommand(const platform::BusNotification& notification) {
    if (shouldStopThread_) {
        return;
    }
    const auto message = decodeRelayMessage(notification.userInfo);
    if (!message || !fromApplication(notification.sender)) {
        return;  // no method, or not from the application: dropped unanswered
    }
    buffer_[0] = '\0';
    if (const auto callback = callback_.load()) {
        callback(message->method.c_str(), message->param.c_str(), buffer_);
    }
    // The host may have filled every byte: the reply ends at the buffer's end at the latest.
    buffer_[kReplyBufferSize - 1] = '\0';
    if (!message->requestId) {
        return;
    }
    const std::string reply(buffer_, ::strnlen(buffer_, kReplyBufferSize));
    bus_->post(kVeyraToLCX, {{"requestId", *message->requestId}, {"reply", repairedUtf8(reply)}});
}

}  // namespace lumora::macservice
