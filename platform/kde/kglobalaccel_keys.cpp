/*
 * Registers key combinations with KDE's global shortcuts over D-Bus and turns its press signals
 * into key events for one handler. listenFor posts bind to the worker, which makes the blocking
 * bus calls and publishes bound_ and grants_ under mutex_. A press signal goes through pressed,
 * which looks the action up in bound_ and posts the delivery to queue_, where the handler runs.
 * The handler, mask and running flag are read there without a lock, so start and stop belong on
 * that queue. Tasks and callbacks hold weak references, so the source must be owned by a
 * shared_ptr.
 */
#include "lumora/platform/kde/kglobalaccel_keys.h"

#include <sdbus-c++/sdbus-c++.h>

#include <array>
#include <utility>

#include "lumora/platform/serial_queue.h"

namespace lumora::platform {
namespace {

constexpr const char* kAccelPath = "/kglobalaccel";
constexpr const char* kAccelInterface = "org.kde.KGlobalAccel";
constexpr const char* kComponentInterface = "org.kde.kglobalaccel.Component";

// Qt's modifier bits and the key codes KGlobalAccel keeps.
constexpr int kQtShift = 0x02000000;
constexpr int kQtControl = 0x04000000;
constexpr int kQtAlt = 0x08000000;
constexpr int kQtMeta = 0x10000000;

struct KeyCode {
    std::int64_t keyCode;  // the virtual key code the hotkeys use
    // Holds no modifier bits. The largest value, 0x0100003b, lies below kQtShift, so modifiers can
    // be OR'd in without touching the key.
    int qtKey;
    const char* name;      // as KDE writes the key
};

// The key table's keys but the modifiers: letters and digits are their upper-case characters.
constexpr std::array<KeyCode, 68> kKeys = {{
    {0, 'A', "A"},   {1, 'S', "S"},   {2, 'D', "D"},   {3, 'F', "F"},   {4, 'H', "H"},   {5, 'G', "G"},
    {6, 'Z', "Z"},   {7, 'X', "X"},   {8, 'C', "C"},   {9, 'V', "V"},   {11, 'B', "B"},  {12, 'Q', "Q"},
    {13, 'W', "W"},  {14, 'E', "E"},  {15, 'R', "R"},  {16, 'Y', "Y"},  {17, 'T', "T"},  {18, '1', "1"},
    {19, '2', "2"},  {20, '3', "3"},  {21, '4', "4"},  {22, '6', "6"},  {23, '5', "5"},  {24, '=', "="},
    {25, '9', "9"},  {26, '7', "7"},  {27, '-', "-"},  {28, '8', "8"},  {29, '0', "0"},  {30, ']', "]"},
    {31, 'O', "O"},  {32, 'U', "U"},  {33, '[', "["},  {34, 'I', "I"},  {35, 'P', "P"},
    {36, 0x01000004, "Return"},       {37, 'L', "L"},  {38, 'J', "J"},  {39, '\'', "'"}, {40, 'K', "K"},
    {41, ';', ";"},  {42, '\\', "\\"}, {43, ',', ","}, {44, '/', "/"},  {45, 'N', "N"},  {46, 'M', "M"},
    {47, '.', "."},  {48, 0x01000001, "Tab"},          {49, ' ', "Space"},               {50, '`', "`"},
    {51, 0x01000003, "Backspace"},    {53, 0x01000000, "Esc"},
    {96, 0x01000034, "F5"},  {97, 0x01000035, "F6"},  {98, 0x01000036, "F7"},  {99, 0x01000032, "F3"},
    {100, 0x01000037, "F8"}, {101, 0x01000038, "F9"}, {103, 0x0100003a, "F11"}, {109, 0x01000039, "F10"},
    {111, 0x0100003b, "F12"}, {118, 0x01000033, "F4"}, {120, 0x01000031, "F2"}, {122, 0x01000030, "F1"},
    {123, 0x01000012, "Left"}, {124, 0x01000014, "Right"}, {125, 0x01000015, "Down"}, {126, 0x01000013, "Up"},
}};

// A linear search that returns a pointer into the constant table, or null for a key it lacks,
// modifiers included. Code 0 is a real key (A), so test the pointer and not the code.
const KeyCode* keyOf(std::int64_t keyCode) {
    for (const auto& key : kKeys) {
        if (key.keyCode == keyCode) return &key;
    }
    return nullptr;
}

using ActionId = std::vector<std::string>;

// The order of the four strings matters: both unique names first, then both shown names.
// doRegister, setShortcut and setInactive take the whole list, while unregister takes the first
// two as separate arguments.
ActionId actionId(const std::string& action) {
    // Component and action, each by its unique name and the name KDE's settings show.
    return {kKGlobalAccelComponent, action, kKGlobalAccelComponentName,
            std::string(kKGlobalAccelComponentName) + ": " + action};
}

// setShortcut's flags: mark the shortcut present (a running program holds it) and take the keys given
// rather than ones KDE kept from an earlier run.
constexpr std::uint32_t kSetPresent = 2;
constexpr std::uint32_t kNoAutoloading = 4;

}  // namespace

// ORs the modifier bits onto the table's key: key code 0 with shift and control gives 0x41 |
// 0x02000000 | 0x04000000 = 0x06000041. Flags other than these four are ignored. An empty result
// means the table has no such key, which bind reports as a refusal.
std::optional<int> kglobalaccelKeyCode(const KeyCombination& combination) {
    const KeyCode* key = keyOf(combination.keyCode);
    if (!key) return std::nullopt;
    int code = key->qtKey;
    if (combination.flags & key_flags::shift) code |= kQtShift;
    if (combination.flags & key_flags::control) code |= kQtControl;
    if (combination.flags & key_flags::option) code |= kQtAlt;
    if (combination.flags & key_flags::command) code |= kQtMeta;
    return code;
}

// The name is both KDE's unique action name and the key of bound_, so the modifier order must stay
// fixed: key code 0 with command and shift is "Shift+Meta+A" however the flags were set. A key
// outside the table still gets a name, such as "Unknown(10)", for the refusal text.
std::string kglobalaccelActionName(const KeyCombination& combination) {
    std::string name;
    if (combination.flags & key_flags::shift) name += "Shift+";
    if (combination.flags & key_flags::control) name += "Ctrl+";
    if (combination.flags & key_flags::option) name += "Alt+";
    if (combination.flags & key_flags::command) name += "Meta+";
    const KeyCode* key = keyOf(combination.keyCode);
    return name + (key ? key->name : "Unknown(" + std::to_string(combination.keyCode) + ")");
}

// Returns null and fills `why`, if given, when there is no connection, the bus fails or nobody
// owns the KDE service name. No key is registered yet.
std::shared_ptr<KGlobalAccelKeySource> KGlobalAccelKeySource::open(std::shared_ptr<sdbus::IConnection> connection,
                                                                   std::shared_ptr<DispatchQueue> queue, Log log,
                                                                   std::string* why) {
    const auto fail = [why](std::string text) -> std::shared_ptr<KGlobalAccelKeySource> {
        if (why) *why = std::move(text);
        return nullptr;
    };
    if (!connection) return fail("no session bus");
    try {
        auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        bool has = false;
        // NameHasOwner only asks whether the service is running now; it does not start it.
        bus->callMethod("NameHasOwner")
            .onInterface("org.freedesktop.DBus")
            .withArguments(std::string(kKGlobalAccelService))
            .storeResultsTo(has);
        if (!has) return fail("KDE's global shortcuts (org.kde.kglobalaccel) do not answer on the session bus");
    } catch (const sdbus::Error& error) {
        return fail("the session bus did not answer: " + error.getMessage());
    }
    return std::shared_ptr<KGlobalAccelKeySource>(
        new KGlobalAccelKeySource(std::move(connection), std::move(queue), std::move(log)));
}

// refused_ takes the member queue_, since the parameter has been moved from by then. That needs
// queue_ to be declared before refused_ in the class.
KGlobalAccelKeySource::KGlobalAccelKeySource(std::shared_ptr<sdbus::IConnection> connection,
                                             std::shared_ptr<DispatchQueue> queue, Log log)
    : connection_(std::move(connection)),
      queue_(std::move(queue)),
      log_(std::move(log)),
      worker_(std::make_shared<SerialQueue>("kglobalaccel")),
      refused_(queue_) {}

KGlobalAccelKeySource::~KGlobalAccelKeySource() { shutDown(); }

// Runs once; later calls, the destructor's included, return at the exchange. The flag is set
// first, so listenFor posts nothing more while the keys are being given back.
void KGlobalAccelKeySource::shutDown() {
    if (std::exchange(shutDown_, true) || !worker_) return;
    stop();
    // The worker's tasks hold a weak reference only, so they run here, before the proxies go.
    const auto inactivate = [this] {
        // The names are copied out so that the bus calls below run without mutex_, which pressed
        // also takes.
        std::vector<std::string> actions;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [action, combination] : bound_) actions.push_back(action);
            bound_.clear();
        }
        component_.reset();  // no press is heard from here on
        if (!accel_) return;
        for (const auto& action : actions) {
            try {
                // setInactive keeps the entry in KDE's settings, unlike the unregister in bind. An
                // error is swallowed for each action, so one failure does not keep the others from
                // being released.
                accel_->callMethod("setInactive").onInterface(kAccelInterface).withArguments(actionId(action));
            } catch (const sdbus::Error&) {
            }
        }
        accel_.reset();
    };
    // This happens when the task from listenFor held the last reference and the destructor runs on
    // the worker. Draining there would make the task wait for itself.
    if (worker_->isCurrent()) {
        inactivate();  // the worker's own task held the last reference
    } else {
        worker_->post(inactivate);
        // inactivate captures a plain `this`, so it must have finished before shutDown returns.
        worker_->drain();
    }
    worker_.reset();
}

// Only sets up delivery; keys are taken by listenFor, in either order. Presses that arrive while
// not running are dropped. Fails after shutDown.
bool KGlobalAccelKeySource::start(std::uint64_t eventMask, Handler handler) {
    if (shutDown_) return false;
    mask_ = eventMask;
    handler_ = std::move(handler);
    running_ = true;
    return true;
}

// The keys stay registered with KDE, so a later start hears them again without another listenFor.
void KGlobalAccelKeySource::stop() {
    running_ = false;
    handler_ = nullptr;
}

bool KGlobalAccelKeySource::isRunning() const { return running_; }

// The list replaces the earlier one: combinations missing from it are released, and an empty list
// releases them all. It returns before KDE has answered; the outcome comes through grants and the
// refusal handler.
void KGlobalAccelKeySource::listenFor(const std::vector<KeyCombination>& combinations) {
    if (shutDown_) return;
    worker_->post([weak = weak_from_this(), combinations] {
        if (const auto self = weak.lock()) self->bind(combinations);
    });
}

void KGlobalAccelKeySource::setRefusalHandler(RefusalHandler handler) { refused_.set(std::move(handler)); }

// A copy of the last finished bind's outcome. After a successful bind, keys unknown to KDE come
// first and the rest follow in order of action name, not in the caller's order.
std::vector<KGlobalAccelKeySource::Grant> KGlobalAccelKeySource::grants() const {
    std::lock_guard lock(mutex_);
    return grants_;
}

void KGlobalAccelKeySource::waitForRegistrations() {
    if (worker_) worker_->drain();
}

// Runs on the worker. It sorts out keys KDE cannot name, unregisters what is no longer wanted,
// registers the rest, subscribes to presses, then publishes the outcome in one step.
void KGlobalAccelKeySource::bind(const std::vector<KeyCombination>& combinations) {
    std::map<std::string, KeyCombination> wanted;
    std::vector<Grant> grants;
    std::vector<KeyRefusal> refusals;
    for (const auto& combination : combinations) {
        if (kglobalaccelKeyCode(combination)) {
            // Combinations with the same action name collapse into one registration and one grant;
            // the first is kept.
            wanted.emplace(kglobalaccelActionName(combination), combination);
        } else {
            grants.push_back({combination, false});
            refusals.push_back({combination, "KDE has no key for " + kglobalaccelActionName(combination)});
        }
    }
    std::map<std::string, KeyCombination> bound;
    {
        std::lock_guard lock(mutex_);
        bound = bound_;
    }
    const auto say = [this](const std::string& line) {
        if (log_) log_(line);
    };
    try {
        // Made at the first bind and kept for later ones and for shutDown.
        if (!accel_) accel_ = sdbus::createProxy(*connection_, kKGlobalAccelService, kAccelPath);
        for (const auto& [action, combination] : bound) {
            if (wanted.count(action)) continue;
            bool removed = false;
            accel_->callMethod("unregister")
                .onInterface(kAccelInterface)
                .withArguments(std::string(kKGlobalAccelComponent), action)
                .storeResultsTo(removed);
        }
        // Collected aside and swapped in at the end, because pressed matches against bound_ while
        // these calls run.
        std::map<std::string, KeyCombination> nowBound;
        for (const auto& [action, combination] : wanted) {
            const ActionId id = actionId(action);
            accel_->callMethod("doRegister").onInterface(kAccelInterface).withArguments(id);
            // Never empty here: `wanted` holds only combinations that kglobalaccelKeyCode
            // accepted.
            std::vector<std::int32_t> keys{*kglobalaccelKeyCode(combination)};
            std::vector<std::int32_t> given;
            accel_->callMethod("setShortcut")
                .onInterface(kAccelInterface)
                .withArguments(id, keys, kSetPresent | kNoAutoloading)
                .storeResultsTo(given);
            // KDE answers with the keys it set: none (0) where another shortcut holds the combination.
            const bool granted = !given.empty() && given.front() == keys.front();
            // For Meta+A the request is 0x10000041; only an answer starting with that number
            // counts as granted, not 0 or an empty list.
            grants.push_back({combination, granted});
            if (granted) {
                nowBound.emplace(action, combination);
            } else {
                // Not left in KDE's settings as an entry of ours without keys.
                bool removed = false;
                accel_->callMethod("unregister")
                    .onInterface(kAccelInterface)
                    .withArguments(std::string(kKGlobalAccelComponent), action)
                    .storeResultsTo(removed);
                say("KDE's global shortcuts refused " + action + ": another shortcut holds it");
                refusals.push_back({combination, "another KDE shortcut holds " + action});
            }
        }
        // Subscribed once and reused by later binds. Until a key is granted there is no press to
        // hear.
        if (!component_ && !nowBound.empty()) {
            sdbus::ObjectPath path;
            accel_->callMethod("getComponent")
                .onInterface(kAccelInterface)
                .withArguments(std::string(kKGlobalAccelComponent))
                .storeResultsTo(path);
            // The proxy's match names KDE's service as the sender: no other program's signal is heard.
            auto component = sdbus::createProxy(*connection_, kKGlobalAccelService, path);
            component->uponSignal("globalShortcutPressed")
                .onInterface(kComponentInterface)
                .call([weak = weak_from_this()](const std::string& componentName, const std::string& action,
                                                std::int64_t /*timestamp*/) {
                    if (const auto self = weak.lock()) self->pressed(componentName, action);
                });
            // Activates the subscription, so the handler has to be attached before it. component_
            // is set only afterwards, so that an error on the way leaves it empty and the next
            // bind tries again.
            component->finishRegistration();
            component_ = std::move(component);
        }
        std::lock_guard lock(mutex_);
        bound_ = std::move(nowBound);
        grants_ = std::move(grants);
    } catch (const sdbus::Error& error) {
        // One bus error refuses the whole list, even keys granted earlier in this pass. Both lists
        // are rebuilt from `combinations`, so the refusals collected above do not appear twice.
        const std::string why = "KDE's global shortcuts did not answer: " + error.getMessage();
        say(why);
        std::lock_guard lock(mutex_);
        grants_.clear();
        refusals.clear();
        for (const auto& combination : combinations) {
            grants_.push_back({combination, false});
            refusals.push_back({combination, why});
        }
    }
    // mutex_ is free and grants_ is already updated here, so a refusal handler can call grants().
    refused_.post(std::move(refusals));
}

void KGlobalAccelKeySource::pressed(const std::string& component, const std::string& action) {
    if (component != kKGlobalAccelComponent) return;
    KeyCombination combination;
    {
        std::lock_guard lock(mutex_);
        const auto it = bound_.find(action);
        // The combination was released, or is not published yet, so the press is dropped.
        if (it == bound_.end()) return;
        combination = it->second;
    }
    queue_->post([weak = weak_from_this(), combination] {
        const auto self = weak.lock();
        // Checked when the task runs, not when it was posted, so a stop in between discards the
        // press.
        if (!self || !self->running_ || !self->handler_) return;
        // As a tap would have heard the press: the key down and up with the modifiers held.
        for (const auto type : {KeyEventType::keyDown, KeyEventType::keyUp}) {
            if (!(self->mask_ & keyEventMaskBit(type))) continue;
            const Handler handler = self->handler_;  // the handler may stop the source
            handler(KeyEvent{type, combination.keyCode, combination.flags});
            // If the handler stopped the source on key down, no key up follows.
            if (!self->running_) return;
        }
    });
}

}  // namespace lumora::platform
