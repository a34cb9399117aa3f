#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "lumora/contract/hotkey_manager.h"

namespace lumora::multimonitor {

// The KVM switch hotkey as a set of four keys, bitwise on rawValue (the configuration file's "hotkey").
// The empty set means that no switch hotkey is chosen.
struct KVMHotkey {
    std::int64_t rawValue = 0;

    static const KVMHotkey command;  // 1
    static const KVMHotkey option;   // 2
    static const KVMHotkey shift;    // 4
    static const KVMHotkey left;     // 8, the key "Left"

    constexpr KVMHotkey() = default;
    constexpr explicit KVMHotkey(std::int64_t raw) : rawValue(raw) {}
    constexpr KVMHotkey(std::initializer_list<KVMHotkey> members) {
        for (auto member : members) rawValue |= member.rawValue;
    }

    // A stored raw value with only the four members' bits: others mean nothing and are ignored.
    static constexpr KVMHotkey fromStored(std::int64_t raw) { return KVMHotkey(raw & 15); }

    constexpr bool contains(KVMHotkey other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool isDisjoint(KVMHotkey other) const { return (rawValue & other.rawValue) == 0; }
    constexpr KVMHotkey unionWith(KVMHotkey other) const { return KVMHotkey(rawValue | other.rawValue); }
    constexpr KVMHotkey intersection(KVMHotkey other) const { return KVMHotkey(rawValue & other.rawValue); }
    constexpr KVMHotkey symmetricDifference(KVMHotkey other) const {
        return KVMHotkey(rawValue ^ other.rawValue);
    }
    constexpr KVMHotkey subtracting(KVMHotkey other) const { return KVMHotkey(rawValue & ~other.rawValue); }
    constexpr void insert(KVMHotkey other) { rawValue |= other.rawValue; }
    constexpr void remove(KVMHotkey other) { rawValue &= ~other.rawValue; }

    // The names present in the order Alt (option), Super (command), Shift, Left, joined with " + "; empty
    // for none.
    std::string description() const;

    friend constexpr bool operator==(KVMHotkey, KVMHotkey) = default;
};

inline constexpr KVMHotkey KVMHotkey::command(std::int64_t{1});
inline constexpr KVMHotkey KVMHotkey::option(std::int64_t{2});
inline constexpr KVMHotkey KVMHotkey::shift(std::int64_t{4});
inline constexpr KVMHotkey KVMHotkey::left(std::int64_t{8});

// The combination a switch hotkey acts as: a set of modifiers alone goes with the Left key, as its
// registration does (hotkeyRecord()); what the page shows for a stored value.
constexpr KVMHotkey actingHotkey(KVMHotkey hotkey) {
    return hotkey.isEmpty() ? hotkey : hotkey.unionWith(KVMHotkey::left);
}

// The hotkey service's record of a switch hotkey, with a fresh id: the modifiers member by member (Shift
// is ModifierKey::shift, never the raw value 4) and the keys {"Left"}, also for a set of modifiers alone:
// a record without a key would fire on every key pressed with those modifiers (Command + C). The empty set
// gives an empty record, which is never registered.
sdk::Hotkey hotkeyRecord(KVMHotkey hotkey);

}  // namespace lumora::multimonitor
