#include "lumora/app/single_instance.h"

#include <system_error>

namespace lumora::app {
namespace {

// The folder made and named as every start on it names it, whichever relative path or link led there.
std::filesystem::path singleInstanceFolder(const std::filesystem::path& dataFolder) {
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    auto canonical = std::filesystem::weakly_canonical(dataFolder, error);
    return error ? dataFolder : canonical;
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& dataFolder)
    : folderText_(singleInstanceFolder(dataFolder).string()),
      lock_(std::filesystem::path(folderText_) / "lumora-center", platform::FileLock::Mode::tryOnce) {}

SingleInstance::~SingleInstance() {
    for (const auto& [name, answer] : answers_) {
        answer.bus->removeObserver(answer.observer);
    }
}

bool SingleInstance::askToShowWindow(platform::MessageBus& bus) const {
    return ask(bus, kShowWindowNotification);
}

bool SingleInstance::askToSwitchKVM(platform::MessageBus& bus) const {
    return ask(bus, kKVMSwitchNotification);
}

bool SingleInstance::ask(platform::MessageBus& bus, const char* notification) const {
    if (!bus.post(notification, {{kDataFolderKey, folderText_}})) {
        return false;
    }
    // The running one asks the bus who sent the request, which the bus can tell only while this
    // process is connected: it ends once the running one has handled the request (or after 2 s).
    bus.waitUntilOwnerHandled(kApplicationBusName, std::chrono::seconds(2));
    return true;
}

void SingleInstance::answerShowRequests(std::shared_ptr<platform::MessageBus> bus,
                                        std::shared_ptr<platform::DispatchQueue> queue,
                                        std::function<void()> show) {
    answer(kShowWindowNotification, std::move(bus), std::move(queue), std::move(show));
}

void SingleInstance::answerKVMSwitchRequests(std::shared_ptr<platform::MessageBus> bus,
                                             std::shared_ptr<platform::DispatchQueue> queue,
                                             std::function<void()> switchKVM) {
    answer(kKVMSwitchNotification, std::move(bus), std::move(queue), std::move(switchKVM));
}

void SingleInstance::answer(const char* notification, std::shared_ptr<platform::MessageBus> bus,
                            std::shared_ptr<platform::DispatchQueue> queue, std::function<void()> action) {
    Answer& entry = answers_[notification];
    if (entry.bus) {
        entry.bus->removeObserver(entry.observer);
    }
    entry.bus = std::move(bus);
    entry.observer = entry.bus->observe(
        notification, std::move(queue),
        [folder = folderText_, action = std::move(action)](const platform::BusNotification& request) {
            const auto named = request.userInfo.find(kDataFolderKey);
            if (request.sender.uid != platform::currentUserId() || named == request.userInfo.end() ||
                named->second != platform::BusValue{folder}) {
                return;
            }
            action();
        });
}

}  // namespace lumora::app
