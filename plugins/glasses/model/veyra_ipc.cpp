#include "model/veyra_ipc.h"

#include <algorithm>
#include <thread>

#include "lumora/contract/uuid.h"

namespace lumora::veyra {
namespace {

constexpr auto kHostPollInterval = std::chrono::milliseconds(20);

const std::string* textOf(const platform::BusUserInfo& info, const char* key) {
    const auto it = info.find(key);
    return it == info.end() ? nullptr : std::get_if<std::string>(&it->second);
}

}  // namespace

VeyraIPC::VeyraIPC(std::shared_ptr<platform::MessageBus> bus,
                   std::shared_ptr<platform::DispatchQueue> mainQueue)
    : bus_(std::move(bus)), mainQueue_(std::move(mainQueue)) {
    // From the host's name only: the bus drops anyone else's signals before this process reads them,
    // so a stranger posting without end neither holds up the main queue nor grows this process.
    observerId_ = bus_->observeFrom(
        kVeyraToLCX, kHostBusName, mainQueue_,
        [this](const platform::BusNotification& notification) { handleResponse(notification); });
}

VeyraIPC::~VeyraIPC() { bus_->removeObserver(observerId_); }

VeyraIPC& VeyraIPC::shared() {
    // Never destroyed: a wait for the host or a push on a plug-in's queue may still use it while the
    // process's static destructors run.
    static auto* channel = new VeyraIPC(
        [] {
            std::shared_ptr<platform::MessageBus> bus = platform::sessionMessageBus();
            return bus ? bus : std::make_shared<platform::SimulatedMessageBus>();
        }(),
        platform::mainQueuePtr());
    return *channel;
}

void VeyraIPC::post(const std::string& method, const std::string& param) {
    bus_->post(kLCXToVeyra, {{"method", method}, {"param", param}});
}

void VeyraIPC::postWaitResponse(const std::string& method, const std::string& param, Completion completion) {
    const std::string requestId = sdk::Uuid::random().toString();
    {
        // In place before the post, so that a reply that comes at once is not lost.
        std::lock_guard guard(lock_);
        responseHandlers_[requestId] = std::move(completion);
    }
    bus_->post(kLCXToVeyra, {{"requestId", requestId}, {"method", method}, {"param", param}});
    mainQueue_->postAfter(kReplyTimeLimit, [this, alive = std::weak_ptr<int>(alive_), requestId] {
        if (!alive.lock()) {
            return;
        }
        if (Completion unanswered = takeCompletion(requestId)) {
            unanswered(std::nullopt);
        }
    });
}

VeyraIPC::Completion VeyraIPC::takeCompletion(const std::string& requestId) {
    std::lock_guard guard(lock_);
    const auto entry = responseHandlers_.find(requestId);
    if (entry == responseHandlers_.end()) {
        return {};
    }
    Completion completion = std::move(entry->second);
    responseHandlers_.erase(entry);
    return completion;
}

void VeyraIPC::setPluginInstance(std::weak_ptr<DeviceMonitoringReceiver> receiver) {
    std::lock_guard guard(lock_);
    receiver_ = std::move(receiver);
}

bool VeyraIPC::fromHost(const platform::BusSender& sender) const {
    // Judged by the names the sender owned when the message arrived: the host may quit right after.
    return sender.uid == platform::currentUserId() &&
           std::find(sender.ownedNames.begin(), sender.ownedNames.end(), kHostBusName) !=
               sender.ownedNames.end();
}

void VeyraIPC::handleResponse(const platform::BusNotification& notification) {
    // Anyone on the bus could otherwise stop the device monitoring or forge a reply.
    if (!fromHost(notification.sender)) {
        return;
    }
    const auto& info = notification.userInfo;
    if (const std::string* requestId = textOf(info, "requestId")) {
        std::optional<std::string> reply;
        if (const std::string* text = textOf(info, "reply")) {
            reply = *text;
        }
        // Nothing for an unknown request, or one already answered or timed out.
        if (Completion completion = takeCompletion(*requestId)) {
            completion(std::move(reply));
        }
        return;
    }
    const std::string* method = textOf(info, "method");
    if (!method || *method != "SetDeviceMonitoring") {
        return;
    }
    std::shared_ptr<DeviceMonitoringReceiver> receiver;
    {
        std::lock_guard guard(lock_);
        receiver = receiver_.lock();
    }
    if (receiver) {
        const std::string* param = textOf(info, "param");
        receiver->setDeviceMonitoring(!(param && *param == "0"));
    }
}

bool VeyraIPC::waitForHost(std::int64_t processId, std::chrono::milliseconds timeout) {
    return pollHostName(timeout, [&](const std::optional<platform::BusSender>& owner) {
        return owner && bus_->processIdOf(owner->uniqueName) == processId;
    });
}

bool VeyraIPC::waitForNoHost(std::chrono::milliseconds timeout) {
    return pollHostName(timeout, [](const std::optional<platform::BusSender>& owner) { return !owner; });
}

bool VeyraIPC::pollHostName(std::chrono::milliseconds timeout,
                            const std::function<bool(const std::optional<platform::BusSender>&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done(bus_->ownerOf(kHostBusName))) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, kHostPollInterval));
    }
}

std::size_t VeyraIPC::pendingRequestCount() const {
    std::lock_guard guard(lock_);
    return responseHandlers_.size();
}

}  // namespace lumora::veyra
