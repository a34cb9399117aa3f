#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "lumora/platform/message_bus.h"
#include "lumora/platform/paths.h"

namespace lumora::app {

// One application per data folder: the start that holds "<data folder>/lumora-center.lock" (for its
// life) is the application; a later start on the same folder asks it over the session bus to show its
// window and ends. Runs with their own data folder (LUMORA_DATA_DIR) hold their own lock, so they run
// beside it. Main thread.
class SingleInstance {
public:
    // The session-bus name the application owns.
    static constexpr const char* kApplicationBusName = "com.kavo.LumoraCenter";
    // The cross-process notification of a later start; its user information names the data folder.
    static constexpr const char* kShowWindowNotification = "LumoraCenterShowWindow";
    static constexpr const char* kDataFolderKey = "dataFolder";

    // Creates the data folder when missing and tries its lock once.
    explicit SingleInstance(const std::filesystem::path& dataFolder);
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Another start holds the data folder. A folder that cannot be made or locked holds no one back.
    bool anotherIsRunning() const { return lock_.heldElsewhere(); }

    // Asks the start that holds the data folder to show its window; returns once the bus has taken the
    // request, so this process may end at once. False when the request could not be sent.
    bool askToShowWindow(platform::MessageBus& bus) const;

    // From now on runs `show` on `queue` for each request of a later start on this data folder made
    // under this user id; requests from other users or for other folders are ignored.
    void answerShowRequests(std::shared_ptr<platform::MessageBus> bus,
                            std::shared_ptr<platform::DispatchQueue> queue, std::function<void()> show);

private:
    std::string folderText_;  // the data folder as requests name it
    platform::FileLock lock_;
    std::shared_ptr<platform::MessageBus> bus_;
    platform::MessageBus::ObserverId observer_ = 0;
};

}  // namespace lumora::app
