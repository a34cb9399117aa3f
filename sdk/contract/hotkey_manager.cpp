/*
 * Keeps the plug-ins' keyboard shortcuts and calls back when one is pressed. HotkeyManager owns
 * the store and refuses a combination that is already taken; after each change it restarts its
 * KeyboardEventCollector, which copies the store and tells the key source what to listen for. Key
 * events update the set of keys held, which is compared with that copy, and each match goes to the
 * callback. Combinations the source refuses come back as a list on the manager. HotkeyAPI forwards
 * to the manager.
 */
#include "lumora/contract/hotkey_manager.h"

#include <optional>
#include <utility>
#include <vector>

#include "lumora/platform/desktop_capabilities.h"

namespace lumora::sdk {
namespace {

// The tap listens to key-down and key-up events only (event types 10 and 11: mask 0xC00).
constexpr std::uint64_t kKeyEventMask = platform::keyEventMaskBit(platform::KeyEventType::keyDown) |
                                        platform::keyEventMaskBit(platform::KeyEventType::keyUp);
// The highest code in keyNameTable; events with codes above it leave the set of held keys alone.
constexpr std::int64_t kHighestKeyCode = 126;

// combinationOf maps the same four modifiers the other way, so a new modifier has to be added in
// both.
ModifierKey modifiersOf(std::uint64_t flags) {
    ModifierKey modifiers;
    if (flags & platform::key_flags::command) modifiers.insert(ModifierKey::command);
    if (flags & platform::key_flags::option) modifiers.insert(ModifierKey::option);
    if (flags & platform::key_flags::control) modifiers.insert(ModifierKey::control);
    if (flags & platform::key_flags::shift) modifiers.insert(ModifierKey::shift);
    return modifiers;
}

// A single-key shortcut as the key source reports it; a shortcut of several keys at once is no
// combination a desktop binds.
std::optional<platform::KeyCombination> combinationOf(const Hotkey& hotkey) {
    // No key or several keys give nothing, and so does a name missing from the table. "Space" with
    // command gives code 49 with the command flag.
    if (hotkey.keys.size() != 1) return std::nullopt;
    for (const auto& [code, name] : keyNameTable()) {
        if (name != *hotkey.keys.begin()) continue;
        std::uint64_t flags = 0;
        if (hotkey.modifiers.contains(ModifierKey::command)) flags |= platform::key_flags::command;
        if (hotkey.modifiers.contains(ModifierKey::option)) flags |= platform::key_flags::option;
        if (hotkey.modifiers.contains(ModifierKey::control)) flags |= platform::key_flags::control;
        if (hotkey.modifiers.contains(ModifierKey::shift)) flags |= platform::key_flags::shift;
        return platform::KeyCombination{code, flags};
    }
    return std::nullopt;
}

std::vector<platform::KeyCombination> combinationsOf(const HotkeyStorage& table) {
    std::vector<platform::KeyCombination> combinations;
    for (const auto& [plugin, hotkeys] : table) {
        for (const auto& [id, hotkey] : hotkeys) {
            if (const auto combination = combinationOf(hotkey)) combinations.push_back(*combination);
        }
    }
    return combinations;
}

// Ids are left out on purpose: the keys held now carry a random id of their own, and a conflict is
// about the keys pressed.
bool sameCombination(const Hotkey& a, const Hotkey& b) {
    return a.keys == b.keys && a.modifiers == b.modifiers;
}

}  // namespace

KeyboardEventCollector::KeyboardEventCollector(HotkeyManager& manager,
                                               std::shared_ptr<platform::KeyEventSource> source)
    : hotkeyManager_(manager),
      source_(std::move(source)),
      currentKeys_(Uuid::random(), {}, ModifierKey::none) {}

KeyboardEventCollector::~KeyboardEventCollector() { stop(); }

void KeyboardEventCollector::start() {
    // Copied before the early return, so the table is fresh even when the tap is already running.
    // The source, however, hears of the new combinations only after a real start.
    hotkeyTable_ = hotkeyManager_.storage();
    if (tapInstalled_ || !source_) {
        return;
    }
    tapInstalled_ =
        source_->start(kKeyEventMask, [this](const platform::KeyEvent& event) { handleKeyEvent(event); });
    // Without a tap there is nothing to refuse or listen for, and tapInstalled_ stays false, so a
    // later start() tries again.
    if (!tapInstalled_) return;
    // Cleared by stop(), which the destructor calls: no answer reaches a collector gone.
    source_->setRefusalHandler(
        [this](const std::vector<platform::KeyRefusal>& refusals) { handleRefusals(refusals); });
    source_->listenFor(combinationsOf(hotkeyTable_));
}

// May be called repeatedly; without an installed tap it does nothing. The refusal handler goes
// first, so stopping the source cannot call back into this object.
void KeyboardEventCollector::stop() {
    if (tapInstalled_) {
        source_->setRefusalHandler(nullptr);
        source_->stop();
        tapInstalled_ = false;
    }
}

void KeyboardEventCollector::useSource(std::shared_ptr<platform::KeyEventSource> source) {
    if (source == source_) return;
    // Must come before the swap, because stop() acts on source_ and would otherwise stop the new
    // source and leave the old one running.
    stop();
    source_ = std::move(source);
    hotkeyManager_.refusals.set({});  // the old source's answer; the new one gives its own
    start();
}

// Translates refused key combinations back into plug-in and shortcut id. The new list replaces the
// old one, so an empty answer clears earlier refusals.
void KeyboardEventCollector::handleRefusals(const std::vector<platform::KeyRefusal>& refusals) {
    // Matched against the table the answer was asked for at the latest; an answer to an older table
    // is followed by the one to this.
    std::vector<HotkeyRefusal> refused;
    for (const auto& [plugin, hotkeys] : hotkeyTable_) {
        for (const auto& [id, hotkey] : hotkeys) {
            const auto combination = combinationOf(hotkey);
            if (!combination) continue;
            for (const auto& refusal : refusals) {
                if (refusal.combination != *combination) continue;
                refused.push_back({plugin, id, refusal.why});
                // One entry per shortcut is enough, even if the source names the combination
                // twice.
                break;
            }
        }
    }
    hotkeyManager_.refusals.set(std::move(refused));
}

void KeyboardEventCollector::handleKeyEvent(const platform::KeyEvent& event) {
    const bool tableKey = event.keyCode >= 0 && event.keyCode <= kHighestKeyCode;
    switch (event.type) {
        case platform::KeyEventType::keyDown:
            // The event's own flags tell what is held: a modifier released while the tap did not
            // see it (modifier changes are not key events) must not stay held.
            currentKeys_.modifiers = modifiersOf(event.flags);
            // A set, so the repeated key-down events of a key held down add nothing.
            if (tableKey) currentKeys_.keys.insert(keyName(event.keyCode));
            break;
        case platform::KeyEventType::keyUp:
            currentKeys_.modifiers = modifiersOf(event.flags);
            if (tableKey) currentKeys_.keys.erase(keyName(event.keyCode));
            break;
        case platform::KeyEventType::tapDisabledByTimeout:
            // The system has switched the tap off, and only a fresh start gets events flowing
            // again. This event carries no key, so the matching below is skipped.
            stop();
            start();
            return;
        default:
            break;
    }
    // Collected first: a plug-in may change the store, and so this table, from inside the callback.
    std::vector<std::pair<std::string, Uuid>> matches;
    for (const auto& [plugin, hotkeys] : hotkeyTable_) {
        for (const auto& [id, hotkey] : hotkeys) {
            // An exact match: a shortcut of command and A is not triggered while shift or another
            // key is held as well.
            if (sameCombination(hotkey, currentKeys_)) {
                matches.emplace_back(plugin, id);
            }
        }
    }
    for (const auto& [plugin, id] : matches) {
        // Fetched anew for each match and held as a copy, so a callback may replace itself while
        // it runs.
        if (const auto callback = hotkeyManager_.onHotkeyTriggered()) {
            callback(plugin, id);
        }
    }
}

HotkeyManager& HotkeyManager::shared() {
    // Never destroyed: the tap and its callback live for the process.
    static HotkeyManager* const manager = new HotkeyManager(platform::systemKeyEventSource());
    // Set up after the manager, which the lambda uses. When the desktop's capabilities change, the
    // collector moves to the source that now applies; useSource ignores one it already has.
    static const auto following = platform::whenDesktopCapabilitiesChange(
        [] { manager->keyboardEventCollector()->useSource(platform::systemKeyEventSource()); });
    return *manager;
}

HotkeyManager::HotkeyManager(std::shared_ptr<platform::KeyEventSource> source)
    : keyboardEventCollector_(std::make_unique<KeyboardEventCollector>(*this, std::move(source))) {
    // Called in the body, when the members are all built: start() reads the store through the
    // reference the collector was given.
    keyboardEventCollector_->start();
}

HotkeyManager::~HotkeyManager() { keyboardEventCollector_->stop(); }

// The store is grouped by plug-in, so an id is looked for in each group in turn. Throwing
// idNotFound spares callers a check against end().
HotkeyStorage::iterator HotkeyManager::findPlugin(const Uuid& id) {
    for (auto it = storage_.begin(); it != storage_.end(); ++it) {
        if (it->second.contains(id)) {
            return it;
        }
    }
    throw HotkeyError(HotkeyError::idNotFound);
}

// Searches all plug-ins, since one key press cannot belong to two shortcuts. except leaves out the
// shortcut being edited, so saving it with unchanged keys is no conflict with itself.
bool HotkeyManager::conflicts(const Hotkey& hotkey, const Uuid* except) const {
    for (const auto& [plugin, hotkeys] : storage_) {
        for (const auto& [id, stored] : hotkeys) {
            if ((!except || id != *except) && sameCombination(stored, hotkey)) {
                return true;
            }
        }
    }
    return false;
}

// The stop is needed: start() passes combinations to the source only when it installs the tap, so
// calling it alone would leave the source with the old list.
void HotkeyManager::restartTap() {
    keyboardEventCollector_->stop();
    keyboardEventCollector_->start();
}

Uuid HotkeyManager::addHotkey(const std::string& plugin, const Hotkey& hotkey) {
    // Checked before storage_[plugin], which creates an entry for a new plug-in; a refused
    // shortcut therefore leaves no trace.
    if (conflicts(hotkey, nullptr)) {
        throw HotkeyError(HotkeyError::hotkeyConflict);
    }
    storage_[plugin].insert_or_assign(hotkey.id, hotkey);
    restartTap();
    return hotkey.id;
}

void HotkeyManager::editHotkey(const Uuid& id, const Hotkey& newHotkey) {
    // An unknown id is reported before any conflict, and both errors are thrown before anything
    // changes.
    const auto entry = findPlugin(id);
    if (conflicts(newHotkey, &id)) {
        throw HotkeyError(HotkeyError::hotkeyConflict);
    }
    // Stored under the edited id with that id, so later edits and removals by id find it.
    Hotkey stored = newHotkey;
    stored.id = id;
    entry->second.insert_or_assign(id, std::move(stored));
    restartTap();
}

// Removes all shortcuts of the plug-in together with its entry.
void HotkeyManager::removeHotkeys(const std::string& plugin) {
    if (storage_.erase(plugin) == 0) {
        throw HotkeyError(HotkeyError::pluginNotFound);
    }
    restartTap();
}

void HotkeyManager::removeHotkey(const Uuid& id) {
    // The plug-in's entry stays even when this was its last shortcut, so getHotkey for that
    // plug-in then returns an empty map instead of throwing.
    findPlugin(id)->second.erase(id);
    restartTap();
}

Hotkey HotkeyManager::hotkey(const Uuid& id) const {
    // findPlugin is not const because it hands out an iterator for changes; here the entry is only
    // read and copied.
    return const_cast<HotkeyManager*>(this)->findPlugin(id)->second.at(id);
}

HotkeyAPI::HotkeyAPI(HotkeyManager& manager)
    : manager_(manager), callback_(std::make_shared<HotkeyTriggeredCallback>()) {}

void HotkeyAPI::hotkeyTriggeredCallback(HotkeyTriggeredCallback callback) {
    *callback_ = std::move(callback);
    // The manager may outlive this object, so its handler holds the callback weakly. Once the
    // HotkeyAPI is gone the lock fails and a trigger does nothing.
    std::weak_ptr<HotkeyTriggeredCallback> weak = callback_;
    manager_.setOnHotkeyTriggered([weak](const std::string& plugin, const Uuid& id) {
        if (const auto current = weak.lock(); current && *current) {
            (*current)(plugin, id);
        }
    });
}

Uuid HotkeyAPI::addNewHotkey(const std::string& plugin, const Hotkey& hotkey) {
    return manager_.addHotkey(plugin, hotkey);
}

void HotkeyAPI::removeHotkey(const std::string& plugin) { manager_.removeHotkeys(plugin); }

void HotkeyAPI::removeHokey(const Uuid& id) { manager_.removeHotkey(id); }

void HotkeyAPI::editHotkey(const Uuid& id, const Hotkey& newHotkey) { manager_.editHotkey(id, newHotkey); }

// Returns a copy, so later changes in the manager do not show in it.
HotkeyStorage HotkeyAPI::getAllHotkey() const { return manager_.storage(); }

HotkeyMap HotkeyAPI::getHotkey(const std::string& plugin) const {
    const auto entry = manager_.storage().find(plugin);
    if (entry == manager_.storage().end()) {
        throw HotkeyError(HotkeyError::pluginNotFound);
    }
    return entry->second;
}

std::optional<Hotkey> HotkeyAPI::getHotkey(const Uuid& id) const { return manager_.hotkey(id); }

}  // namespace lumora::sdk
