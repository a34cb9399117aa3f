#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lumora/contract/observable.h"
#include "lumora/contract/uuid.h"
#include "lumora/platform/key_event_source.h"

namespace lumora::sdk {

// A set of modifier keys, bitwise on rawValue.
struct ModifierKey {
    std::int64_t rawValue = 0;

    static const ModifierKey command;
    static const ModifierKey option;
    static const ModifierKey control;
    static const ModifierKey shift;
    static const ModifierKey none;

    constexpr ModifierKey() = default;
    constexpr explicit ModifierKey(std::int64_t raw) : rawValue(raw) {}

    constexpr bool contains(ModifierKey other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool isSubset(ModifierKey of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isSuperset(ModifierKey of) const { return of.isSubset(*this); }
    constexpr ModifierKey unionWith(ModifierKey other) const {
        return ModifierKey(rawValue | other.rawValue);
    }
    constexpr ModifierKey intersection(ModifierKey other) const {
        return ModifierKey(rawValue & other.rawValue);
    }
    constexpr ModifierKey symmetricDifference(ModifierKey other) const {
        return ModifierKey(rawValue ^ other.rawValue);
    }
    constexpr ModifierKey subtracting(ModifierKey other) const {
        return ModifierKey(rawValue & ~other.rawValue);
    }
    constexpr void insert(ModifierKey other) { rawValue |= other.rawValue; }
    constexpr void remove(ModifierKey other) { rawValue &= ~other.rawValue; }

    friend constexpr ModifierKey operator|(ModifierKey a, ModifierKey b) { return a.unionWith(b); }
    friend constexpr bool operator==(ModifierKey, ModifierKey) = default;
};

inline constexpr ModifierKey ModifierKey::command{1};
inline constexpr ModifierKey ModifierKey::option{2};
inline constexpr ModifierKey ModifierKey::control{4};
inline constexpr ModifierKey ModifierKey::shift{8};
inline constexpr ModifierKey ModifierKey::none{0};

// A keyboard shortcut. Equal when keys and modifiers are equal; the id takes no part.
struct Hotkey {
    Uuid id;
    std::set<std::string> keys;  // names as the key table spells them, e.g. "K", "Left", "F5"
    ModifierKey modifiers;

    Hotkey(Uuid hotkeyId, std::set<std::string> keyNames, ModifierKey held)
        : id(hotkeyId), keys(std::move(keyNames)), modifiers(held) {}

    // For showing: "⌘ + ⌥ + ⌃ + ⇧" as far as held, then the keys sorted and upper-cased, joined by " + ".
    std::string displayString() const;

    friend bool operator==(const Hotkey& a, const Hotkey& b) {
        return a.keys == b.keys && a.modifiers == b.modifiers;
    }
};

// What the hotkey service throws; it changes nothing when it throws.
class HotkeyError : public std::exception {
public:
    enum class Code { success, pluginNotFound, idNotFound, hotkeyConflict };
    static constexpr Code success = Code::success;
    static constexpr Code pluginNotFound = Code::pluginNotFound;
    static constexpr Code idNotFound = Code::idNotFound;
    static constexpr Code hotkeyConflict = Code::hotkeyConflict;

    explicit HotkeyError(Code code) : code_(code) {}
    Code code() const { return code_; }
    const char* what() const noexcept override;

    friend bool operator==(const HotkeyError& error, Code code) { return error.code_ == code; }

private:
    Code code_;
};

// The key table: virtual key code to key name (73 entries).
const std::map<std::int64_t, std::string>& keyNameTable();
// The table's name, or "Unknown(<code>)" for a code it lacks.
std::string keyName(std::int64_t keyCode);

using HotkeyMap = std::map<Uuid, Hotkey>;
using HotkeyStorage = std::map<std::string, HotkeyMap>;  // plug-in name to its shortcuts
using HotkeyTriggeredCallback = std::function<void(const std::string& pluginName, const Uuid& id)>;

// A stored shortcut the key source would not bind (the desktop gave its keys to another), and why.
struct HotkeyRefusal {
    std::string plugin;
    Uuid id;
    std::string why;
    friend bool operator==(const HotkeyRefusal&, const HotkeyRefusal&) = default;
};

class HotkeyManager;

// The key event tap of the hotkey service: matches what is held down against a copy of the store.
// Runs on the main queue.
class KeyboardEventCollector {
public:
    KeyboardEventCollector(HotkeyManager& manager, std::shared_ptr<platform::KeyEventSource> source);
    virtual ~KeyboardEventCollector();
    KeyboardEventCollector(const KeyboardEventCollector&) = delete;
    KeyboardEventCollector& operator=(const KeyboardEventCollector&) = delete;

    // Copies the store and installs the tap unless it is installed; no tap when the system refuses.
    virtual void start();
    virtual void stop();
    // Listens to `source` from now on where it is another than the one listened to.
    void useSource(std::shared_ptr<platform::KeyEventSource> source);

    bool isTapInstalled() const { return tapInstalled_; }
    const HotkeyStorage& hotkeyTable() const { return hotkeyTable_; }
    // What the service believes is held down.
    const Hotkey& currentKeys() const { return currentKeys_; }

    // The tap callback; public so that a simulated mode or a test can feed events directly.
    void handleKeyEvent(const platform::KeyEvent& event);

private:
    void handleRefusals(const std::vector<platform::KeyRefusal>& refusals);

    HotkeyManager& hotkeyManager_;
    std::shared_ptr<platform::KeyEventSource> source_;
    bool tapInstalled_ = false;
    HotkeyStorage hotkeyTable_;
    Hotkey currentKeys_;
};

// The process-wide store of global shortcuts, keyed by plug-in name, with its key tap. Main queue.
class HotkeyManager {
public:
    // The one manager of the process over the system's key source, created (and its tap started) on
    // first use and never destroyed; it follows the key source the desktop's services install later
    // (KDE's, once the desktop's portal answered).
    static HotkeyManager& shared();

    // Creates the collector and starts it.
    explicit HotkeyManager(std::shared_ptr<platform::KeyEventSource> source);
    virtual ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    KeyboardEventCollector* keyboardEventCollector() const { return keyboardEventCollector_.get(); }
    const HotkeyStorage& storage() const { return storage_; }
    const HotkeyTriggeredCallback& onHotkeyTriggered() const { return onHotkeyTriggered_; }
    void setOnHotkeyTriggered(HotkeyTriggeredCallback callback) { onHotkeyTriggered_ = std::move(callback); }
    // The stored shortcuts the key source refused in its last answer, as a source that binds (KDE's
    // global shortcuts) answers each change of the store; empty with a source that hears every key.
    Published<std::vector<HotkeyRefusal>> refusals;

    // Throws hotkeyConflict when any stored shortcut has the same combination.
    virtual Uuid addHotkey(const std::string& plugin, const Hotkey& hotkey);
    // Stores newHotkey under `id`, with that id. Throws idNotFound, hotkeyConflict.
    virtual void editHotkey(const Uuid& id, const Hotkey& newHotkey);
    // Throws pluginNotFound.
    virtual void removeHotkeys(const std::string& plugin);
    // The plug-in's entry stays, possibly empty. Throws idNotFound.
    virtual void removeHotkey(const Uuid& id);
    // Throws idNotFound.
    virtual Hotkey hotkey(const Uuid& id) const;

private:
    HotkeyStorage::iterator findPlugin(const Uuid& id);
    bool conflicts(const Hotkey& hotkey, const Uuid* except) const;
    void restartTap();

    std::unique_ptr<KeyboardEventCollector> keyboardEventCollector_;
    HotkeyStorage storage_;
    HotkeyTriggeredCallback onHotkeyTriggered_;
};

// The hotkey service as the host and the plug-ins call it; errors of the manager pass unchanged.
// Main queue.
class HotkeyAPI {
public:
    explicit HotkeyAPI(HotkeyManager& manager);
    virtual ~HotkeyAPI() = default;

    HotkeyManager& manager() const { return manager_; }

    // Stores the callback here and makes the manager forward every match to it (replacing any forwarder
    // installed before). A forwarder of a destroyed HotkeyAPI forwards nothing.
    virtual void hotkeyTriggeredCallback(HotkeyTriggeredCallback callback);
    virtual Uuid addNewHotkey(const std::string& plugin, const Hotkey& hotkey);
    virtual void removeHotkey(const std::string& plugin);
    virtual void removeHokey(const Uuid& id);
    virtual void editHotkey(const Uuid& id, const Hotkey& newHotkey);
    virtual HotkeyStorage getAllHotkey() const;
    virtual HotkeyMap getHotkey(const std::string& plugin) const;
    virtual std::optional<Hotkey> getHotkey(const Uuid& id) const;

private:
    HotkeyManager& manager_;
    std::shared_ptr<HotkeyTriggeredCallback> callback_;
};

}  // namespace lumora::sdk
