/*
 * Keeps one running application per data folder by a file lock, and lets a later start talk to the
 * running one over the message bus. The later start asks for the window to be shown or the KVM to
 * be switched, and blocks until an answer or the timeout; the running one observes those requests
 * and posts its answers. Both sides accept messages only from the same user and for the same
 * folder. An answer also names its requester, so that others waiting on the bus pass it over.
 */
#include "lumora/app/single_instance.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <variant>

#include "lumora/platform/serial_queue.h"

namespace lumora::app {
namespace {

// How long a later start waits for an answer before it asks again: the running one hears requests only
// once its own start has come that far.
constexpr auto kAskAgainAfter = std::chrono::milliseconds(500);

// The folder made and named as every start on it names it, whichever relative path or link led there.
std::filesystem::path singleInstanceFolder(const std::filesystem::path& dataFolder) {
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    // The canonical text serves as the folder's identity in both the lock's path and the messages,
    // so a start through a link and one through the real path meet. This call sets the error anew:
    // a failed creation does not count by itself, only a path that cannot be resolved falls back
    // to the text as given.
    auto canonical = std::filesystem::weakly_canonical(dataFolder, error);
    return error ? dataFolder : canonical;
}

bool fromThisUser(const platform::BusSender& sender) { return sender.uid == platform::currentUserId(); }

// Compares type and text together: a missing key or a value that is not a string is no match.
bool namesFolder(const platform::BusUserInfo& userInfo, const std::string& folder) {
    const auto named = userInfo.find(SingleInstance::kDataFolderKey);
    return named != userInfo.end() && named->second == platform::BusValue{folder};
}

// The activation token a request carries, when it is one: a desktop's token is a short run of printable
// ASCII, and nothing else of a stranger's text is handed to the window system.
std::string activationTokenOf(const platform::BusUserInfo& userInfo) {
    constexpr std::size_t kLongest = 512;
    const auto carried = userInfo.find(SingleInstance::kActivationTokenKey);
    if (carried == userInfo.end()) return {};
    const auto* token = std::get_if<std::string>(&carried->second);
    if (token == nullptr || token->empty() || token->size() > kLongest) return {};
    // Spaces and control characters fail the first test. Bytes from 0x80 up fail one of the two,
    // whether char is signed or not. One bad character discards the whole token, and the window is
    // then shown without it.
    const bool printable =
        std::all_of(token->begin(), token->end(), [](char c) { return c > ' ' && c < 0x7F; });
    return printable ? *token : std::string();
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& dataFolder)
    : folderText_(singleInstanceFolder(dataFolder).string()) {
    const auto base = std::filesystem::path(folderText_) / "lumora-center";
    lockBase_ = base;
    // A folder, a link or a pipe at the lock's name would switch the one-application rule off: the lock
    // keeps it aside and makes a new one.
    lock_ = std::make_unique<platform::FileLock>(base, platform::FileLock::Mode::tryOnce);
    std::error_code error;
    // Three results are told apart: locked, held by another process, and neither. Only the last is
    // a problem to report, and only if the folder exists.
    if (!lock_->locked() && !lock_->heldElsewhere() && std::filesystem::is_directory(folderText_, error)) {
        lockProblem_ = base.string() + ".lock: " + lock_->error().message();
    }
}

SingleInstance::~SingleInstance() { release(); }

// A lock already held is left as it is; replacing it would mean giving it up for a moment.
// Otherwise a fresh single attempt is made, without waiting.
bool SingleInstance::tryAgain() {
    if (!holdsTheFolder()) {
        lock_ = std::make_unique<platform::FileLock>(lockBase_, platform::FileLock::Mode::tryOnce);
    }
    return holdsTheFolder();
}

// The observers go before the lock, so that this process stops answering for the folder before
// another can take it. A second call, as from the destructor, finds nothing left to do.
void SingleInstance::release() {
    for (const auto& [name, answer] : answers_) {
        answer.bus->removeObserver(answer.observer);
    }
    answers_.clear();
    lock_.reset();
}

bool SingleInstance::askToShowWindow(platform::MessageBus& bus, std::chrono::milliseconds timeout,
                                     const std::function<bool()>& stopAsking,
                                     const std::string& activationToken) const {
    struct ShownAnswer {
        std::mutex mutex;
        std::condition_variable arrived;
        bool shown = false;
    };
    // Shared with the handler, which runs on another queue and may still be busy when this call
    // has returned; locals on the stack would be gone by then.
    auto answer = std::make_shared<ShownAnswer>();
    const std::string requester = bus.uniqueName();
    auto answers = std::make_shared<platform::SerialQueue>("show-window answers");
    // Observed before the first request is posted, or a quick answer would be missed. The handler
    // has a queue of its own because the calling thread is blocked in the wait below.
    const auto observer = bus.observeKeys(
        kWindowShownNotification, {kDataFolderKey, kRequesterKey}, answers,
        [answer, requester, folder = folderText_](const platform::BusNotification& notification) {
            const auto to = notification.userInfo.find(kRequesterKey);
            if (!fromThisUser(notification.sender) || !namesFolder(notification.userInfo, folder) ||
                to == notification.userInfo.end() || to->second != platform::BusValue{requester}) {
                return;
            }
            std::lock_guard lock(answer->mutex);
            answer->shown = true;
            answer->arrived.notify_all();
        });
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool shown = false;
    platform::BusUserInfo request{{kDataFolderKey, folderText_}};
    if (!activationToken.empty()) request.emplace(kActivationTokenKey, activationToken);
    // With a timeout of 1200 ms, requests go out at about 0, 500 and 1000 ms, and the last wait
    // ends at 1200 ms. An answer ends the wait early, and a failed post ends the loop with shown
    // still false.
    while (bus.post(kShowWindowNotification, request)) {
        std::unique_lock lock(answer->mutex);
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + kAskAgainAfter);
        shown = answer->arrived.wait_until(lock, until, [&] { return answer->shown; });
        if (shown || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        // Released before the callback so that the handler can record an answer while the caller's
        // code runs.
        lock.unlock();
        if (stopAsking && stopAsking()) {
            break;
        }
    }
    bus.removeObserver(observer);
    return shown;
}

void SingleInstance::answerShowRequests(std::shared_ptr<platform::MessageBus> bus,
                                        std::shared_ptr<platform::DispatchQueue> queue,
                                        std::function<void()> show) {
    answerShowRequests(std::move(bus), std::move(queue),
                       [show = std::move(show)](const std::string&) { show(); });
}

void SingleInstance::answerShowRequests(std::shared_ptr<platform::MessageBus> bus,
                                        std::shared_ptr<platform::DispatchQueue> queue,
                                        std::function<void(const std::string& activationToken)> show) {
    // The handler is kept by the bus, so a strong pointer inside it would make the bus keep itself
    // alive.
    std::weak_ptr<platform::MessageBus> weakBus = bus;
    answer(kShowWindowNotification, std::move(bus), std::move(queue),
           [folder = folderText_, show = std::move(show), weakBus,
            askers = std::make_shared<std::set<std::string>>()](const platform::BusNotification& request) {
               if (!fromThisUser(request.sender) || !namesFolder(request.userInfo, folder)) {
                   return;
               }
               // A later start asks again until it hears back: its window is shown once.
               if (askers->insert(request.sender.uniqueName).second) {
                   show(activationTokenOf(request.userInfo));
               }
               if (auto live = weakBus.lock()) {
                   live->post(kWindowShownNotification,
                              {{kDataFolderKey, folder}, {kRequesterKey, request.sender.uniqueName}});
               }
           },
           {kDataFolderKey, kActivationTokenKey});
}

// Has three endings: the request could not be sent, it was sent but no answer came in time, or the
// answer as received. The caller must read the second as unknown, since the switch may still take
// place after the timeout.
SingleInstance::KVMSwitchAnswer SingleInstance::askToSwitchKVM(platform::MessageBus& bus,
                                                               std::chrono::milliseconds timeout) const {
    struct Waiting {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<KVMSwitchAnswer> answer;
    };
    auto waiting = std::make_shared<Waiting>();
    const std::string requester = bus.uniqueName();
    auto answers = std::make_shared<platform::SerialQueue>("kvm-switch answers");
    const auto observer = bus.observeKeys(
        kKVMSwitchedNotification, {kDataFolderKey, kRequesterKey, kSwitchedKey, kOutcomeKey}, answers,
        [waiting, requester, folder = folderText_](const platform::BusNotification& notification) {
            const auto to = notification.userInfo.find(kRequesterKey);
            if (!fromThisUser(notification.sender) || !namesFolder(notification.userInfo, folder) ||
                to == notification.userInfo.end() || to->second != platform::BusValue{requester}) {
                return;
            }
            KVMSwitchAnswer answer{true, true, false, {}};
            const auto switched = notification.userInfo.find(kSwitchedKey);
            // Only the string "1", as written by tellKVMSwitchOutcome(), counts as switched; a
            // missing key or another value means not switched.
            answer.switched =
                switched != notification.userInfo.end() && switched->second == platform::BusValue{"1"};
            const auto outcome = notification.userInfo.find(kOutcomeKey);
            if (outcome != notification.userInfo.end()) {
                if (const auto* text = std::get_if<std::string>(&outcome->second)) answer.outcome = *text;
            }
            std::lock_guard lock(waiting->mutex);
            waiting->answer = std::move(answer);
            waiting->arrived.notify_all();
        });
    KVMSwitchAnswer result;
    // Asked once: a request asked again would switch again.
    if (bus.post(kKVMSwitchNotification, {{kDataFolderKey, folderText_}})) {
        result.sent = true;
        std::unique_lock lock(waiting->mutex);
        if (waiting->arrived.wait_for(lock, timeout, [&] { return waiting->answer.has_value(); })) {
            result = *waiting->answer;
        }
    }
    bus.removeObserver(observer);
    return result;
}

// Posts no answer by itself. The callback gets the requester's bus name, which has to be handed to
// tellKVMSwitchOutcome() once the outcome is known. Requests are not filtered for repeats, so each
// accepted one calls it.
void SingleInstance::answerKVMSwitchRequests(std::shared_ptr<platform::MessageBus> bus,
                                             std::shared_ptr<platform::DispatchQueue> queue,
                                             std::function<void(const std::string& requester)> switchKVM) {
    answer(
        kKVMSwitchNotification, std::move(bus), std::move(queue),
        [folder = folderText_, switchKVM = std::move(switchKVM)](const platform::BusNotification& request) {
            if (fromThisUser(request.sender) && namesFolder(request.userInfo, folder)) {
                switchKVM(request.sender.uniqueName);
            }
        });
}

// Completes a request taken by answerKVMSwitchRequests(). The requester's name must be passed on
// unchanged, because the waiting side drops an answer that names another. The result tells whether
// the post succeeded, not whether it was heard.
bool SingleInstance::tellKVMSwitchOutcome(platform::MessageBus& bus, const std::string& requester,
                                          bool switched, const std::string& outcome) const {
    return bus.post(kKVMSwitchedNotification, {{kDataFolderKey, folderText_},
                                               {kRequesterKey, requester},
                                               {kSwitchedKey, std::string(switched ? "1" : "0")},
                                               {kOutcomeKey, outcome}});
}

// Keeps one observer per notification name, so a second call for the same name replaces the first
// handler.
void SingleInstance::answer(const char* notification, std::shared_ptr<platform::MessageBus> bus,
                            std::shared_ptr<platform::DispatchQueue> queue, Handler handler,
                            std::set<std::string> keys) {
    Answer& entry = answers_[notification];
    // An entry just made by operator[] has no bus. For an existing one, the old observer must be
    // removed before the bus is overwritten, as it is known only to the bus it was registered
    // with.
    if (entry.bus) {
        entry.bus->removeObserver(entry.observer);
    }
    entry.bus = std::move(bus);
    // A request names its data folder (a show request also its activation token): nothing else is read
    // of it.
    entry.observer =
        entry.bus->observeKeys(notification, std::move(keys), std::move(queue), std::move(handler));
}

}  // namespace lumora::app
