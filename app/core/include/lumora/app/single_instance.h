#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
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
    // Under this key a request may carry the activation token a Wayland desktop gave the later start
    // (its XDG_ACTIVATION_TOKEN): the compositor's leave to raise a window for the user's launch. A
    // value that is no such token (empty, over 512 bytes, other than printable ASCII) is passed over.
    static constexpr const char* kActivationTokenKey = "activationToken";
    // The application's answer once it has shown its window: the data folder and, under kRequesterKey,
    // the unique bus name of the start that asked.
    static constexpr const char* kWindowShownNotification = "LumoraCenterWindowShown";
    static constexpr const char* kRequesterKey = "requester";
    // The cross-process notification of "lumora-center --kvm-switch"; its user information as above.
    static constexpr const char* kKVMSwitchNotification = "LumoraCenterKVMSwitch";
    // The application's answer once the switch was made or could not be: the data folder, the asker
    // under kRequesterKey, the outcome in words and "1" under kSwitchedKey only for a switch made.
    static constexpr const char* kKVMSwitchedNotification = "LumoraCenterKVMSwitched";
    static constexpr const char* kOutcomeKey = "outcome";
    static constexpr const char* kSwitchedKey = "switched";

    // What came of a KVM switch request.
    struct KVMSwitchAnswer {
        bool sent = false;      // the request went out on the bus
        bool answered = false;  // the running one said what it did in time
        bool switched = false;  // a monitor was switched
        std::string outcome;    // its words: "NK27QG switched to source B"
    };

    // Creates the data folder when missing and tries its lock once. Something other than a lock file at
    // the lock's name (a folder, a link, a pipe) is kept aside as a damaged file is, and a new lock made.
    explicit SingleInstance(const std::filesystem::path& dataFolder);
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // This start holds the data folder.
    bool holdsTheFolder() const { return lock_ && lock_->locked(); }
    // Another start holds the data folder.
    bool anotherIsRunning() const { return lock_ && lock_->heldElsewhere(); }
    // Tries the lock once more (the start that held it may have ended meanwhile); true once held.
    bool tryAgain();
    // Lets the data folder go and answers no more requests: the application is quitting, and a start
    // made now is the next application, not a request to this one.
    void release();
    // The data folder is there but its lock cannot be taken, so another application may be running on
    // it unseen: this start must not go on. lockProblem() says why. A data folder that cannot be made
    // at all holds no one back.
    bool cannotLock() const { return !lockProblem_.empty(); }
    const std::string& lockProblem() const { return lockProblem_; }

    // Asks the start that holds the data folder to show its window, again while it does not answer (it
    // may be starting itself), for at most `timeout`, and before each new ask until `stopAsking` holds
    // (a start that found the other one quitting asks whether the folder is free now). True only once
    // it answered that it has shown it.
    // A non-empty `activationToken` goes with each ask.
    bool askToShowWindow(platform::MessageBus& bus,
                         std::chrono::milliseconds timeout = std::chrono::seconds(15),
                         const std::function<bool()>& stopAsking = {},
                         const std::string& activationToken = {}) const;

    // Asks the start that holds the data folder to switch its monitor's KVM source and waits, for at
    // most `timeout`, for its answer.
    KVMSwitchAnswer askToSwitchKVM(platform::MessageBus& bus,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // From now on runs `show` on `queue` for each request of a later start on this data folder made
    // under this user id, once per asking start, and answers it; requests from other users or for other
    // folders are ignored.
    void answerShowRequests(std::shared_ptr<platform::MessageBus> bus,
                            std::shared_ptr<platform::DispatchQueue> queue, std::function<void()> show);
    // The same, `show` given the request's activation token (empty when it brought none).
    void answerShowRequests(std::shared_ptr<platform::MessageBus> bus,
                            std::shared_ptr<platform::DispatchQueue> queue,
                            std::function<void(const std::string& activationToken)> show);
    // The same for the requests to switch the KVM source: `switchKVM` gets the asker's unique bus name,
    // which tellKVMSwitchOutcome() answers once the switch is done.
    void answerKVMSwitchRequests(std::shared_ptr<platform::MessageBus> bus,
                                 std::shared_ptr<platform::DispatchQueue> queue,
                                 std::function<void(const std::string& requester)> switchKVM);
    bool tellKVMSwitchOutcome(platform::MessageBus& bus, const std::string& requester, bool switched,
                              const std::string& outcome) const;

private:
    using Handler = std::function<void(const platform::BusNotification&)>;
    void answer(const char* notification, std::shared_ptr<platform::MessageBus> bus,
                std::shared_ptr<platform::DispatchQueue> queue, Handler handler,
                std::set<std::string> keys = {kDataFolderKey});

    std::string folderText_;  // the data folder as requests name it
    std::filesystem::path lockBase_;
    std::unique_ptr<platform::FileLock> lock_;
    std::string lockProblem_;
    struct Answer {
        std::shared_ptr<platform::MessageBus> bus;
        platform::MessageBus::ObserverId observer = 0;
    };
    std::map<std::string, Answer> answers_;  // by notification
};

}  // namespace lumora::app
