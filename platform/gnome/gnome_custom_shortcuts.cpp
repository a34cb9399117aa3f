/*
 * Keeps keyboard shortcuts in GNOME's settings, where each shortcut is an entry at its own path
 * and a separate list names the paths that count. Writing turns the command and the keys into
 * GNOME's text forms, stores the entry, lists its path and then reads it back through the same
 * routine that serves a lookup. Both lookups and writes hold the mutex and run inside a scope that
 * makes the object's own main context the thread's default. Opening checks the schemas first,
 * since GLib ends the process when asked for a key that a schema lacks.
 */
#include "lumora/platform/gnome/gnome_custom_shortcuts.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "lumora/platform/key_event_source.h"

namespace lumora::platform {
namespace {

// The modifiers in the order GNOME's Settings write them, and the other spellings its parser takes.
struct AcceleratorModifier {
    std::uint64_t flag;
    std::array<std::string_view, 4> names;  // the first is the one written
};
// The row order is the order of writing, so shift and control with t give "<Shift><Control>t"
// whichever way the flags were combined.
constexpr std::array<AcceleratorModifier, 4> kAcceleratorModifiers{{
    {key_flags::shift, {"Shift", "Shft", "", ""}},
    {key_flags::control, {"Control", "Ctrl", "Ctl", "Primary"}},
    {key_flags::option, {"Alt", "Mod1", "", ""}},
    {key_flags::command, {"Super", "", "", ""}},
}};

// The sizes are compared first because this form of std::equal would otherwise read past the end
// of b. The casts matter since tolower is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A keysym's name: letters, digits and underscores ("Left", "t", "F12", "KP_Enter").
bool isKeyName(std::string_view text) {
    // Angle brackets are refused along with other punctuation, so a written key can't be read back
    // as a modifier.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    });
}

// Our ids become one element of a settings path.
bool isShortcutId(std::string_view id) {
    // The spelled-out ranges keep the answer independent of the locale. A slash would add another
    // element to the path, so it is refused.
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsObject = std::unique_ptr<GSettings, ObjectUnref>;

// Takes ownership of the text and frees it; null becomes an empty string.
std::string takeString(gchar* text) {
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

// Takes ownership of the null-terminated list and frees both the array and its strings. A null
// list gives an empty vector.
std::vector<std::string> takeStrings(gchar** list) {
    std::vector<std::string> copy;
    for (gchar** item = list; item != nullptr && *item != nullptr; ++item) copy.emplace_back(*item);
    g_strfreev(list);
    return copy;
}

// A schema with the keys of these names and GVariant types, else why not.
std::string missingFromSchema(GSettingsSchemaSource* source, const char* id,
                              std::initializer_list<std::pair<const char*, const char*>> keys) {
    // TRUE searches the parent sources too. The lookup returns a reference of our own, which is
    // why the loop leaves by break and not by return: both ways out reach the unref below.
    GSettingsSchema* schema = source != nullptr ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    if (schema == nullptr) return std::string("the GSettings schema ") + id + " is not installed";
    std::string missing;
    for (const auto& [name, type] : keys) {
        if (!g_settings_schema_has_key(schema, name)) {
            missing = std::string("the GSettings schema ") + id + " has no key " + name;
            break;
        }
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, name);
        // Compared before the key is released, because the type belongs to the key.
        const bool typed =
            g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE(type));
        g_settings_schema_key_unref(key);
        if (!typed) {
            missing = std::string("the GSettings schema ") + id + " keeps " + name + " in another type";
            break;
        }
    }
    g_settings_schema_unref(schema);
    return missing;
}

// GSettings requires a path to end in a slash. Listed paths are compared as exact text, so lookups
// and writes must both build theirs here.
std::string entryPath(const std::string& id) { return std::string(kGnomeCustomKeybindingsFolder) + id + "/"; }

}  // namespace

// On success the reason is overwritten with an empty string, so a caller's earlier text does not
// survive. The type "as" is an array of strings and "s" a string.
bool gnomeCustomShortcutSchemaInstalled(std::string* why) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not ours to free
    std::string missing =
        missingFromSchema(source, kGnomeMediaKeysSchema, {{kGnomeCustomKeybindingsKey, "as"}});
    if (missing.empty()) {
        missing = missingFromSchema(source, kGnomeCustomKeybindingSchema,
                                    {{"name", "s"}, {"command", "s"}, {"binding", "s"}});
    }
    if (why != nullptr) *why = missing;
    return missing.empty();
}

// No keys at all give an empty string, the binding that means none, while nullopt is kept for a
// key whose name can't be written. Command with F12 becomes "<Super>F12".
std::optional<std::string> gnomeAccelerator(const ShortcutKeys& keys) {
    if (keys.isEmpty()) return std::string();
    if (!isKeyName(keys.key)) return std::nullopt;
    std::string text;
    for (const auto& modifier : kAcceleratorModifiers) {
        if ((keys.modifiers & modifier.flag) != 0) text += "<" + std::string(modifier.names[0]) + ">";
    }
    return text + keys.key;
}

// Strips one modifier per turn and takes the rest as the key. For "<Ctrl><alt>Delete" the first
// turn finds '>' at 5, reads "Ctrl" and drops six characters; the second reads "alt", leaving
// "Delete". An unknown modifier fails the whole text, and a repeated one changes nothing.
std::optional<ShortcutKeys> parseGnomeAccelerator(std::string_view text) {
    ShortcutKeys keys;
    while (!text.empty() && text.front() == '<') {
        const auto close = text.find('>');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view name = text.substr(1, close - 1);
        const auto modifier = std::find_if(
            kAcceleratorModifiers.begin(), kAcceleratorModifiers.end(), [name](const AcceleratorModifier& m) {
                // The unused slots of a row are skipped, or "<>" would match the first modifier
                // that has one.
                return std::any_of(m.names.begin(), m.names.end(),
                                   [name](auto n) { return !n.empty() && equalsIgnoringCase(n, name); });
            });
        if (modifier == kAcceleratorModifiers.end()) return std::nullopt;
        keys.modifiers |= modifier->flag;
        text.remove_prefix(close + 1);
    }
    if (text.empty()) {
        // No key: GNOME's empty binding (none set); modifiers alone are no combination.
        return keys.modifiers == 0 ? std::optional<ShortcutKeys>(keys) : std::nullopt;
    }
    if (!isKeyName(text)) return std::nullopt;
    keys.key = std::string(text);
    return keys;
}

std::string gnomeCommandLine(const std::vector<std::string>& command) {
    // The shell's quoting, which the Exec line shares, then its own escape, undone after the split.
    std::string line;
    for (const char c : shellCommandLine(command)) {
        line += c;
        // An argument "+%H" is stored as "+%%H", so its percent sign is not taken for a field
        // code.
        if (c == '%') line += '%';
    }
    return line;
}

// Undoes the quoting first and the percent escape second, the reverse of how the line was built.
// Text the shell rules can't split, such as an unclosed quote or an empty line, gives nullopt.
std::optional<std::vector<std::string>> parseGnomeCommandLine(const std::string& text) {
    gint count = 0;
    gchar** words = nullptr;
    if (!g_shell_parse_argv(text.c_str(), &count, &words, nullptr)) return std::nullopt;
    std::vector<std::string> command;
    for (std::string word : takeStrings(words)) {
        std::string plain;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (word[i] == '%') {
                // "50%%" becomes "50%", but "%u" or a lone percent at the end gives up on the
                // whole line, since a plain list of words can't express it.
                if (i + 1 >= word.size() || word[i + 1] != '%') return std::nullopt;  // a field code
                ++i;
            }
            plain += word[i];
        }
        command.push_back(std::move(plain));
    }
    return command;
}

// While it lives, GLib's sources made on this thread attach to the object's own context; at its end
// what they queued is dispatched here, so that nothing waits in a context nobody turns.
class GnomeCustomShortcuts::ContextScope {
public:
    // The context is borrowed and must outlive the scope. Scopes must end on the thread that began
    // them, in reverse order, as the push and pop of a thread default demand.
    explicit ContextScope(GMainContext* context) : context_(context) {
        g_main_context_push_thread_default(context_);
    }
    ~ContextScope() {
        // FALSE keeps this from blocking: it runs what is ready and stops. The pop comes
        // afterwards, so sources made by those callbacks still attach to this context.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    }
    // A copy would pop the same context a second time.
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GMainContext* context_;
};

GnomeCustomShortcuts::GnomeCustomShortcuts() : context_(g_main_context_new()) {}

GnomeCustomShortcuts::~GnomeCustomShortcuts() {
    // Only the keyfile variant has a backend of its own. It is released inside a scope, so that
    // what its end queues is still dispatched, and the context goes last.
    if (backend_ != nullptr) {
        ContextScope scope(context_);
        g_object_unref(backend_);
    }
    g_main_context_unref(context_);
}

std::shared_ptr<GnomeCustomShortcuts> GnomeCustomShortcuts::open(std::string* why) {
    if (!gnomeCustomShortcutSchemaInstalled(why)) return nullptr;
    return std::shared_ptr<GnomeCustomShortcuts>(new GnomeCustomShortcuts());
}

std::shared_ptr<GnomeCustomShortcuts> GnomeCustomShortcuts::openKeyfile(const std::string& file,
                                                                        std::string* why) {
    if (!gnomeCustomShortcutSchemaInstalled(why)) return nullptr;
    auto shortcuts = std::shared_ptr<GnomeCustomShortcuts>(new GnomeCustomShortcuts());
    ContextScope scope(shortcuts->context_);
    // With "/" as the root, the one file can hold the list as well as the entries, which lie at
    // different paths.
    shortcuts->backend_ = g_keyfile_settings_backend_new(file.c_str(), "/", nullptr);
    return shortcuts;
}

std::string GnomeCustomShortcuts::settingsPlace() const {
    return "GNOME Settings \xE2\x86\x92 Keyboard \xE2\x86\x92 Custom Shortcuts";
}

namespace {

// A null backend means GLib's default one. The path is null for a schema that has a fixed path and
// must be given for one that has none, as with the entries. The settings object holds its own
// reference to the schema, so ours is dropped here.
SettingsObject openSettings(GSettingsBackend* backend, const char* schemaId, const char* path) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, schemaId, TRUE) : nullptr;
    if (schema == nullptr) return nullptr;  // checked when the object was opened
    SettingsObject settings(g_settings_new_full(schema, backend, path));
    g_settings_schema_unref(schema);
    return settings;
}

}  // namespace

DesktopShortcutResult GnomeCustomShortcuts::find(const std::string& id) {
    if (!isShortcutId(id)) return {std::nullopt, "\"" + id + "\" is no name for a custom shortcut's path"};
    // The lock is taken before the scope, so the scope's last dispatching is finished before
    // another thread can enter with the same context.
    std::lock_guard lock(mutex_);
    ContextScope scope(context_);
    return findLocked(entryPath(id));
}

// Expects the caller to hold the mutex and a context scope, as a write does when it reads back.
// There are three outcomes: a stored shortcut, a failure with its reason, or neither when the path
// is not listed.
DesktopShortcutResult GnomeCustomShortcuts::findLocked(const std::string& path) {
    const SettingsObject list = openSettings(backend_, kGnomeMediaKeysSchema, nullptr);
    if (!list)
        return {std::nullopt, std::string("the GSettings schema ") + kGnomeMediaKeysSchema + " is gone"};
    const auto listed = takeStrings(g_settings_get_strv(list.get(), kGnomeCustomKeybindingsKey));
    // An entry left at our path but not listed is no shortcut: the settings daemon runs listed ones only.
    if (std::find(listed.begin(), listed.end(), path) == listed.end()) return {};
    const SettingsObject entry = openSettings(backend_, kGnomeCustomKeybindingSchema, path.c_str());
    if (!entry)
        return {std::nullopt,
                std::string("the GSettings schema ") + kGnomeCustomKeybindingSchema + " is gone"};
    StoredDesktopShortcut stored;
    stored.shortcut.name = takeString(g_settings_get_string(entry.get(), "name"));
    stored.commandLine = takeString(g_settings_get_string(entry.get(), "command"));
    stored.binding = takeString(g_settings_get_string(entry.get(), "binding"));
    // A command or binding that can't be parsed becomes an empty one and does not fail the lookup.
    // The raw texts stay beside them, so a caller can still tell an unreadable binding from one
    // that is not set.
    stored.shortcut.command = parseGnomeCommandLine(stored.commandLine).value_or(std::vector<std::string>{});
    stored.shortcut.keys = parseGnomeAccelerator(stored.binding).value_or(ShortcutKeys{});
    return {std::move(stored), {}};
}

DesktopShortcutResult GnomeCustomShortcuts::write(const std::string& id, const DesktopShortcut& shortcut) {
    if (!isShortcutId(id)) return {std::nullopt, "\"" + id + "\" is no name for a custom shortcut's path"};
    // The id and keys are checked and converted before the lock, so input that is refused here
    // changes nothing in the settings.
    const auto binding = gnomeAccelerator(shortcut.keys);
    if (!binding) return {std::nullopt, "\"" + shortcut.keys.key + "\" is no key GNOME knows by name"};
    const std::string commandLine = gnomeCommandLine(shortcut.command);
    const std::string path = entryPath(id);

    std::lock_guard lock(mutex_);
    ContextScope scope(context_);
    // Both objects are declared after the scope and so are destroyed before it, which lets it
    // dispatch what they leave behind.
    const SettingsObject list = openSettings(backend_, kGnomeMediaKeysSchema, nullptr);
    const SettingsObject entry = openSettings(backend_, kGnomeCustomKeybindingSchema, path.c_str());
    if (!list || !entry) return {std::nullopt, "GNOME's custom shortcut schemas are gone"};
    const std::array<std::pair<GSettings*, const char*>, 4> keys{{{list.get(), kGnomeCustomKeybindingsKey},
                                                                  {entry.get(), "name"},
                                                                  {entry.get(), "command"},
                                                                  {entry.get(), "binding"}}};
    // All four keys are checked before the first is set; one locked key therefore stops the write
    // with nothing changed.
    for (const auto& [settings, key] : keys) {
        if (!g_settings_is_writable(settings, key)) {
            return {std::nullopt, std::string("GNOME's settings do not let \"") + key + "\" be changed here"};
        }
    }
    // The entry whole before it is listed, so the settings daemon never grabs a half-written one.
    g_settings_delay(entry.get());
    g_settings_set_string(entry.get(), "name", shortcut.name.c_str());
    g_settings_set_string(entry.get(), "command", commandLine.c_str());
    g_settings_set_string(entry.get(), "binding", binding->c_str());
    g_settings_apply(entry.get());
    // The list is read afresh and the path added at its end only if absent, so other shortcuts
    // keep their places and writing the same id twice does not list it twice.
    auto listed = takeStrings(g_settings_get_strv(list.get(), kGnomeCustomKeybindingsKey));
    if (std::find(listed.begin(), listed.end(), path) == listed.end()) {
        listed.push_back(path);
        // These pointers borrow from the strings in listed, which must not change until the call
        // below is done. The closing null marks the end for GLib.
        std::vector<const gchar*> items;
        for (const auto& item : listed) items.push_back(item.c_str());
        items.push_back(nullptr);
        if (!g_settings_set_strv(list.get(), kGnomeCustomKeybindingsKey, items.data())) {
            return {std::nullopt, "GNOME's settings refused the list of custom shortcuts"};
        }
    }
    // dconf writes behind the call; what it did not keep shows in the read-back.
    g_settings_sync();
    DesktopShortcutResult result = findLocked(path);
    // The comparison uses the raw command and binding texts, because the parsed forms turn
    // unreadable text into empty values. An entry missing from the list counts as not kept, and a
    // read that failed keeps its own reason. On a mismatch the result carries both the failure and
    // what was found.
    if (result.ok() && (!result.stored || result.stored->shortcut.name != shortcut.name ||
                        result.stored->commandLine != commandLine || result.stored->binding != *binding)) {
        result.failure = "GNOME's settings did not keep the shortcut";
    }
    return result;
}

}  // namespace lumora::platform
