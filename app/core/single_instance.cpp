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
    if (bus_) {
        bus_->removeObserver(observer_);
    }
}

bool SingleInstance::askToShowWindow(platform::MessageBus& bus) const {
    if (!bus.post(kShowWindowNotification, {{kDataFolderKey, folderText_}})) {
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
    if (bus_) {
        bus_->removeObserver(observer_);
    }
    bus_ = std::move(bus);
    observer_ = bus_->observe(
        kShowWindowNotification, std::move(queue),
        [folder = folderText_, show = std::move(show)](const platform::BusNotification& request) {
            const auto named = request.userInfo.find(kDataFolderKey);
            if (request.sender.uid != platform::currentUserId() || named == request.userInfo.end() ||
                named->second != platform::BusValue{folder}) {
                return;
            }
            show();
        });
}

}  // namespace lumora::app
