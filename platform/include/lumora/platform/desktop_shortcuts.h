#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::platform {

// The keys of a shortcut: modifier bits of key_flags (option is pressed with Alt, command with Super)
// and one key by its X keysym name ("Left", "t"). No key: no combination.
struct ShortcutKeys {
    std::uint64_t modifiers = 0;
    std::string key;

    bool isEmpty() const { return key.empty(); }
    friend bool operator==(const ShortcutKeys&, const ShortcutKeys&) = default;
};

// As a person reads the keys: "Ctrl + Alt + Super + Shift + Left"; a one-letter key in capitals; empty
// for no key.
std::string describeShortcutKeys(const ShortcutKeys& keys);

// The command as a shell reads it, for a person to paste: words with anything but letters, digits and
// "/._-+=:,@" double-quoted, with '"', '`', '$' and '\' escaped inside.
std::string shellCommandLine(const std::vector<std::string>& command);

// A shortcut of the desktop's own keyboard settings that runs a program.
struct DesktopShortcut {
    std::string name;                  // as the desktop's settings list it
    std::vector<std::string> command;  // the program and its arguments, run without a shell
    ShortcutKeys keys;
    friend bool operator==(const DesktopShortcut&, const DesktopShortcut&) = default;
};

// A shortcut as the desktop keeps it.
struct StoredDesktopShortcut {
    // What could be read of it: the command empty where the desktop's text is none we read, the keys
    // empty where its combination is none we read (or it has none).
    DesktopShortcut shortcut;
    std::string binding;      // the desktop's own text of the keys, e.g. "<Alt><Super>Left"
    std::string commandLine;  // the desktop's own text of the command
    friend bool operator==(const StoredDesktopShortcut&, const StoredDesktopShortcut&) = default;
};

// What the desktop holds of one shortcut after a read or a write.
struct DesktopShortcutResult {
    std::optional<StoredDesktopShortcut> stored;  // none: the desktop lists no such shortcut
    std::string failure;                          // why the read or write failed; empty when it did not
    bool ok() const { return failure.empty(); }
};

// The desktop's own keyboard shortcuts, for a program that can have no global hotkey of its own: the
// desktop grabs the keys and runs the command. Each shortcut of ours is kept under an id of its own
// ([a-z0-9-], e.g. "lumora-center-kvm-switch"); nothing else in the desktop's settings is changed.
// find() and write() block (the settings live behind the session bus): call them on a worker queue,
// never the GUI thread, one at a time.
class DesktopShortcuts {
public:
    virtual ~DesktopShortcuts() = default;

    // Where a person changes or removes the shortcut: "GNOME Settings → Keyboard → Custom Shortcuts".
    virtual std::string settingsPlace() const = 0;
    // The shortcut kept under `id`, when the desktop lists it.
    virtual DesktopShortcutResult find(const std::string& id) = 0;
    // Writes `shortcut` under `id`, adding it to the desktop's list when it is not there, and reads it
    // back: the result is what the desktop holds afterwards.
    virtual DesktopShortcutResult write(const std::string& id, const DesktopShortcut& shortcut) = 0;
};

// The shortcuts of this session: the ones the program installed at its edge (GNOME's custom
// shortcuts), else an in-memory simulation. Thread-safe.
std::shared_ptr<DesktopShortcuts> systemDesktopShortcuts();
// Null returns to the simulation.
void setSystemDesktopShortcuts(std::shared_ptr<DesktopShortcuts> shortcuts);

}  // namespace lumora::platform
