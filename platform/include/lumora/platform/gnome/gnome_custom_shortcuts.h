#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumora/platform/desktop_shortcuts.h"

using GSettingsBackend = struct _GSettingsBackend;
using GMainContext = struct _GMainContext;

namespace lumora::platform {

// GNOME's custom keyboard shortcuts, which its settings daemon grabs and runs: the list of entries and
// one relocatable entry (name, command, binding) per shortcut, each at a path of its own.
inline constexpr const char* kGnomeMediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
inline constexpr const char* kGnomeCustomKeybindingsKey = "custom-keybindings";
inline constexpr const char* kGnomeCustomKeybindingSchema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
inline constexpr const char* kGnomeCustomKeybindingsFolder =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// Whether the machine has both schemas with the keys and types written here; `why` says what is
// missing.
bool gnomeCustomShortcutSchemaInstalled(std::string* why = nullptr);

// GNOME's text of a key combination, in the order its own Settings write it:
// "<Shift><Control><Alt><Super>Left" (option is Alt, command Super); empty for no key, nothing for a
// key name that is not a keysym's.
std::optional<std::string> gnomeAccelerator(const ShortcutKeys& keys);
// And back; nothing for a modifier or a key text we do not read ("<Hyper>", "<Mod3>").
std::optional<ShortcutKeys> parseGnomeAccelerator(std::string_view text);
// The command line GNOME runs for a custom shortcut. It parses it as a desktop entry's Exec line: shell
// words, then "%" codes; so each word that needs it is double-quoted, and "%" doubled.
std::string gnomeCommandLine(const std::vector<std::string>& command);
// And back; nothing for a text that is no list of words.
std::optional<std::vector<std::string>> parseGnomeCommandLine(const std::string& text);

// The shortcuts through GSettings: our entry lives at kGnomeCustomKeybindingsFolder + id + "/", so no
// other entry is ever written, and a write adds only that path to the list. GLib's work for it (the
// settings' signals, a keyfile's monitors) runs in a main context of this object's own, on the calling
// thread, never in the default one the GUI thread turns. Blocking; one call at a time.
class GnomeCustomShortcuts final : public DesktopShortcuts {
public:
    // Over the session's settings (dconf, or what GSETTINGS_BACKEND names); null with `why` where the
    // schemas are not installed.
    static std::shared_ptr<GnomeCustomShortcuts> open(std::string* why = nullptr);
    // Over a keyfile of its own instead of the session's settings.
    static std::shared_ptr<GnomeCustomShortcuts> openKeyfile(const std::string& file,
                                                             std::string* why = nullptr);
    ~GnomeCustomShortcuts() override;
    GnomeCustomShortcuts(const GnomeCustomShortcuts&) = delete;
    GnomeCustomShortcuts& operator=(const GnomeCustomShortcuts&) = delete;

    std::string settingsPlace() const override;
    DesktopShortcutResult find(const std::string& id) override;
    DesktopShortcutResult write(const std::string& id, const DesktopShortcut& shortcut) override;

private:
    class ContextScope;
    GnomeCustomShortcuts();
    DesktopShortcutResult findLocked(const std::string& path);

    std::mutex mutex_;
    GMainContext* context_ = nullptr;      // owned
    GSettingsBackend* backend_ = nullptr;  // owned; null: the session's
};

}  // namespace lumora::platform
