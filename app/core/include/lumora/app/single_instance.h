#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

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
    // The cross-process notification of "lumora-center --kvm-switch"; its user information as above.
    static constexpr const char* kKVMSwitchNotification = "LumoraCenterKVMSwitch";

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

    // Asks the start that holds the data folder to switch its monitor's KVM source, the same way.
    bool askToSwitchKVM(platform::MessageBus& bus) const;

    // From now on runs `show` on `queue` for each request of a later start on this data folder made
    // under this user id; requests from other users or for other folders are ignored.
    void answerShowRequests(std::shared_ptr<platform::MessageBus> bus,
                            std::shared_ptr<platform::DispatchQueue> queue, std::function<void()> show);
    // The same for the requests to switch the KVM source.
    void answerKVMSwitchRequests(std::shared_ptr<platform::MessageBus> bus,
                                 std::shared_ptr<platform::DispatchQueue> queue,
                                 std::function<void()> switchKVM);

private:
    bool ask(platform::MessageBus& bus, const char* notification) const;
    void answer(const char* notification, std::shared_ptr<platform::MessageBus> bus,
                std::shared_ptr<platform::DispatchQueue> queue, std::function<void()> action);

    std::string folderText_;  // the data folder as requests name it
    platform::FileLock lock_;
    struct Answer {
        std::shared_ptr<platform::MessageBus> bus;
        platform::MessageBus::ObserverId observer = 0;
    };
    std::map<std::string, Answer> answers_;  // by notification
};

}  // namespace lumora::app
