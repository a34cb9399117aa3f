#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/key_event_source.h"
#include "lumora/platform/posted_handler.h"

namespace sdbus {
class IConnection;
class IProxy;
}  // namespace sdbus

namespace lumora::platform {

class SerialQueue;

// KDE Plasma's global shortcut service on the session bus.
inline constexpr const char* kKGlobalAccelService = "org.kde.kglobalaccel";
// The component our shortcuts are kept under in KDE's shortcut settings.
inline constexpr const char* kKGlobalAccelComponent = "com.kavo.LumoraCenter";
inline constexpr const char* kKGlobalAccelComponentName = "Lumora Center";

// Qt's key code of a combination, as KGlobalAccel keeps keys (key | modifier bits; option is Alt,
// command Meta); nothing for a key it has no code for, or a modifier key alone.
std::optional<int> kglobalaccelKeyCode(const KeyCombination& combination);
// The shortcut's name in our component: "Alt+Meta+Left".
std::string kglobalaccelActionName(const KeyCombination& combination);

// The hotkeys through KGlobalAccel, where no program hears other programs' keys: each combination the
// hotkeys wait for is registered as a shortcut of our component, and KDE's press of it arrives as the
// key going down and up with its flags. Registration runs on a worker of its own (it waits on the
// bus); presses reach the handler on `queue`. Shortcuts no longer waited for are removed; the rest are
// made inactive when the source goes, as KDE does for a program that ended.
class KGlobalAccelKeySource final : public KeyEventSource,
                                    public std::enable_shared_from_this<KGlobalAccelKeySource> {
public:
    // What KDE answered for one combination: the key it granted, or none (another shortcut holds it).
    struct Grant {
        KeyCombination combination;
        bool granted = false;
    };
    using Log = std::function<void(const std::string&)>;

    // Null, with `why`, when no connection is given or org.kde.kglobalaccel does not answer on it.
    static std::shared_ptr<KGlobalAccelKeySource> open(std::shared_ptr<sdbus::IConnection> connection,
                                                       std::shared_ptr<DispatchQueue> queue, Log log = {},
                                                       std::string* why = nullptr);
    ~KGlobalAccelKeySource() override;
    KGlobalAccelKeySource(const KGlobalAccelKeySource&) = delete;
    KGlobalAccelKeySource& operator=(const KGlobalAccelKeySource&) = delete;

    bool start(std::uint64_t eventMask, Handler handler) override;
    void stop() override;
    bool isRunning() const override;
    void listenFor(const std::vector<KeyCombination>& combinations) override;
    void setRefusalHandler(RefusalHandler handler) override;

    // Makes our shortcuts inactive in KDE (kept for the next run, as for a program that ended) and
    // ends the worker; presses and combinations given afterwards are dropped. Called by the
    // destructor; the hotkeys keep the source for the life of the process, so the program's edge calls
    // it before main returns.
    void shutDown();

    // What KDE answered for the combinations last given, once the worker has asked; thread-safe.
    std::vector<Grant> grants() const;
    // Blocks until the registrations asked so far have run (tests, shut-down). Not on the worker.
    void waitForRegistrations();

private:
    KGlobalAccelKeySource(std::shared_ptr<sdbus::IConnection> connection, std::shared_ptr<DispatchQueue> queue,
                          Log log);
    void bind(const std::vector<KeyCombination>& combinations);  // on the worker
    void pressed(const std::string& component, const std::string& action);  // on the bus's reader

    std::shared_ptr<sdbus::IConnection> connection_;
    std::shared_ptr<DispatchQueue> queue_;
    Log log_;
    std::shared_ptr<SerialQueue> worker_;
    std::unique_ptr<sdbus::IProxy> accel_;      // the worker's
    std::unique_ptr<sdbus::IProxy> component_;  // the worker's; its signal handler runs on the reader
    // Main queue.
    Handler handler_;
    PostedHandler<std::vector<KeyRefusal>> refused_;  // set on the main queue, posted by the worker
    std::uint64_t mask_ = 0;
    bool running_ = false;
    bool shutDown_ = false;
    // Action name to combination, as registered; shared with the reader and the main queue.
    mutable std::mutex mutex_;
    std::map<std::string, KeyCombination> bound_;
    std::vector<Grant> grants_;
};

}  // namespace lumora::platform
