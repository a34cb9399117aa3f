#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvm/kvm_hotkey.h"
#include "lumora/contract/observable.h"
#include "lumora/platform/desktop_shortcuts.h"
#include "shell/controller_services.h"

namespace lumora::multimonitor {

// The switch's shortcut in the desktop's own keyboard settings: its name there, the id it is kept under
// and the argument that makes the program switch.
inline constexpr const char* kKVMShortcutName = "Lumora Center: switch KVM source";
inline constexpr const char* kKVMShortcutId = "lumora-center-kvm-switch";
inline constexpr const char* kKVMSwitchArgument = "--kvm-switch";

// The desktop's keys of a switch hotkey: Alt for option, Super for command, Shift, and the Left key,
// also for a set of modifiers alone (what the hotkey acts as); no keys for none.
platform::ShortcutKeys shortcutKeys(KVMHotkey hotkey);

// What the desktop's keyboard settings are known to hold of the switch.
struct KVMShortcutState {
    enum class Phase : std::uint8_t { unknown = 0, reading = 1, known = 2, writing = 3 };
    Phase phase = Phase::unknown;
    std::optional<platform::StoredDesktopShortcut> stored;  // none: the desktop lists none (or not known)
    std::string failure;                                    // why the last read or write failed
    friend bool operator==(const KVMShortcutState&, const KVMShortcutState&) = default;
};

// The switch as a shortcut of the desktop's own keyboard settings, for sessions where no hotkey of ours
// hears the keys: the desktop grabs the combination and runs "<this program> --kvm-switch". Main queue;
// the settings are read and written in order on the services' settings queue, never the main queue,
// and what they hold is published on the main queue.
class KVMDesktopShortcut : public std::enable_shared_from_this<KVMDesktopShortcut> {
public:
    explicit KVMDesktopShortcut(ControllerServices services);

    sdk::Published<KVMShortcutState> state;

    // What the shortcut runs: this installation's program with --kvm-switch.
    std::vector<std::string> command() const;
    // Where the user changes or removes it.
    std::string settingsPlace() const;
    // Reads what the desktop holds of it.
    void read();
    // Writes the shortcut with `hotkey`'s keys, or updates the one there, and reads it back.
    void write(KVMHotkey hotkey);
    // Whether the desktop already runs this installation's switch on `hotkey`'s keys.
    bool holds(KVMHotkey hotkey) const;

private:
    using Work = std::function<platform::DesktopShortcutResult(platform::DesktopShortcuts&)>;
    void run(KVMShortcutState::Phase phase, std::string what, Work work);
    platform::DispatchQueue& settingsQueue();

    ControllerServices services_;
    std::shared_ptr<platform::DispatchQueue> ownQueue_;  // where the services name no settings queue
    int pending_ = 0;
};

}  // namespace lumora::multimonitor
