#include "kvm/kvm_hotkey.h"

#include <array>
#include <utility>

namespace lumora::multimonitor {

namespace {

// The display order of the names, which is not the bit order. A Linux keyboard has no Option and
// Command keys: the bits stay, named for the keys that press them (Alt, Super).
constexpr std::array<std::pair<KVMHotkey, const char*>, 4> kDescriptionOrder{{
    {KVMHotkey::option, "Alt"},
    {KVMHotkey::command, "Super"},
    {KVMHotkey::shift, "Shift"},
    {KVMHotkey::left, "Left"},
}};

constexpr std::array<std::pair<KVMHotkey, sdk::ModifierKey>, 3> kModifierMap{{
    {KVMHotkey::option, sdk::ModifierKey::option},
    {KVMHotkey::command, sdk::ModifierKey::command},
    {KVMHotkey::shift, sdk::ModifierKey::shift},
}};

}  // namespace

std::string KVMHotkey::description() const {
    std::string text;
    for (const auto& [member, name] : kDescriptionOrder) {
        if (contains(member)) {
            text += (text.empty() ? "" : " + ") + std::string(name);
        }
    }
    return text;
}

sdk::Hotkey hotkeyRecord(KVMHotkey hotkey) {
    std::set<std::string> keys;
    if (!hotkey.isEmpty()) {
        keys.insert("Left");  // the table's one key
    }
    sdk::ModifierKey modifiers = sdk::ModifierKey::none;
    for (const auto& [member, modifier] : kModifierMap) {
        if (hotkey.contains(member)) {
            modifiers.insert(modifier);
        }
    }
    return sdk::Hotkey(sdk::Uuid::random(), std::move(keys), modifiers);
}

}  // namespace lumora::multimonitor
