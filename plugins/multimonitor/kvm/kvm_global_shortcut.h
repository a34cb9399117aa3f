#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kvm/kvm_hotkey.h"
#include "lumora/contract/observable.h"
#include "lumora/platform/global_shortcuts.h"
#include "shell/controller_services.h"

namespace lumora::multimonitor {

// The switch's id and its description as the desktop lists it.
inline constexpr const char* kKVMGlobalShortcutId = "kvm-switch";
inline constexpr const char* kKVMGlobalShortcutDescription = "Switch the monitor's KVM source";

// What the desktop answered for the switch's hotkey.
struct KVMGlobalShortcutState {
    enum class Phase : std::uint8_t { unbound = 0, binding = 1, bound = 2, refused = 3 };
    Phase phase = Phase::unbound;
    std::string trigger;  // the desktop's words for the keys it granted
    std::string failure;  // why it bound nothing
    friend bool operator==(const KVMGlobalShortcutState&, const KVMGlobalShortcutState&) = default;
};

// The switch's hotkey bound by the desktop (its GlobalShortcuts portal), where no program hears the keys
// itself: the committed combination is the preferred trigger, the desktop's answer is published, and
// each activation runs `activated`. Main queue; the binds run in order on the services' settings queue.
class KVMGlobalShortcut : public std::enable_shared_from_this<KVMGlobalShortcut> {
public:
    KVMGlobalShortcut(ControllerServices services, std::function<void()> activated);

    sdk::Published<KVMGlobalShortcutState> state;

    // Whether this session's desktop binds hotkeys for us.
    bool available() const;
    // Binds `hotkey`'s keys, or unbinds for an empty one; the same keys twice bind once, unless `again`
    // (the user applied them once more, e.g. after the desktop refused).
    void bind(KVMHotkey hotkey, bool again = false);

private:
    std::shared_ptr<platform::GlobalShortcuts> shortcuts() const;
    platform::DispatchQueue& settingsQueue();

    ControllerServices services_;
    std::function<void()> activated_;
    std::shared_ptr<platform::DispatchQueue> ownQueue_;
    std::optional<KVMHotkey> asked_;
    // What was last asked for, bound once the desktop binds hotkeys (its portal may answer after start).
    std::optional<KVMHotkey> wanted_;
    std::shared_ptr<void> capabilitiesChanged_;
    bool listening_ = false;
};

}  // namespace lumora::multimonitor
