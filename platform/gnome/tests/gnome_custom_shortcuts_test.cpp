// GNOME's custom shortcuts over a keyfile of the test's own, with the schemas the machine has installed:
// what is written is read back through a GSettings of the test's own, beside the entries of others.
#include "lumora/platform/gnome/gnome_custom_shortcuts.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>

#include "lumora/platform/key_event_source.h"
#include "lumora/platform/paths.h"

namespace lumora::platform {
namespace {

// The key flags use Mac names, while the expected texts in the tests below pair option with <Alt>
// and command with <Super>. So option and command with Left is written "<Alt><Super>Left".
constexpr std::uint64_t kAlt = key_flags::option;
constexpr std::uint64_t kSuper = key_flags::command;

TEST(GnomeAcceleratorTest, KeysBecomeGnomesTextAndBack) {
    struct Case {
        ShortcutKeys keys;
        const char* text;
    };
    // Each pair is checked in both directions, so the text must come out in one fixed modifier
    // order: Shift, Control, Alt, Super. Empty keys give an empty text and not nullopt, which
    // keeps "no combination" apart from "cannot be written".
    const Case cases[] = {
        {{kAlt | kSuper, "Left"}, "<Alt><Super>Left"},
        {{key_flags::shift | kAlt, "Left"}, "<Shift><Alt>Left"},
        {{key_flags::shift | key_flags::control | kAlt | kSuper, "Left"}, "<Shift><Control><Alt><Super>Left"},
        {{key_flags::control, "t"}, "<Control>t"},
        {{0, "F12"}, "F12"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gnomeAccelerator(c.keys), std::optional<std::string>(c.text));
        EXPECT_EQ(parseGnomeAccelerator(c.text), std::optional<ShortcutKeys>(c.keys));
    }
    // A key name goes into the text as it is, so one with a space or an angle bracket has to be
    // refused. Alt with the key "<Super>Left" would otherwise become "<Alt><Super>Left" and read
    // back as another combination.
    EXPECT_EQ(gnomeAccelerator({kAlt, "Le ft"}), std::nullopt) << "no keysym's name";
    EXPECT_EQ(gnomeAccelerator({kAlt, "<Super>Left"}), std::nullopt);
}

TEST(GnomeAcceleratorTest, OtherSpellingsAreReadAndWhatIsNotOursIsNot) {
    // Aliases are accepted only on reading: Primary and Ctrl both mean control, Mod1 means Alt,
    // and lower case works too. Such a text does not survive a round trip, since control is
    // written as <Control>.
    EXPECT_EQ(parseGnomeAccelerator("<Primary><alt>t"),
              std::optional<ShortcutKeys>({key_flags::control | kAlt, "t"}));
    EXPECT_EQ(parseGnomeAccelerator("<Ctrl><Mod1>KP_Enter"),
              std::optional<ShortcutKeys>({key_flags::control | kAlt, "KP_Enter"}));
    // One unreadable part fails the whole text instead of being dropped: an unknown modifier, a
    // missing key, an unclosed bracket, a modifier after the key, a space in the key.
    // "<Super><Release>x" must not be taken for Super and x.
    for (const char* text : {"<Hyper>x", "<Alt>", "<Alt", "Left<Alt>", "a b", "<Super><Release>x"}) {
        EXPECT_EQ(parseGnomeAccelerator(text), std::nullopt) << text;
    }
}

TEST(GnomeCommandLineTest, WordsAreQuotedAsAnExecLineAndReadBack) {
    struct Case {
        std::vector<std::string> command;
        const char* line;
    };
    // Only words that need it are quoted. Within the quotes a backslash goes before $, ", ` and
    // the backslash itself, and % is doubled, so 100% becomes 100%%. An apostrophe is not escaped
    // but is enough to make the word quoted, as the last case shows.
    const Case cases[] = {
        {{"/usr/lib/lumora-center/lumora-center", "--kvm-switch"},
         "/usr/lib/lumora-center/lumora-center --kvm-switch"},
        {{"/opt/Lumora Center/lumora-center", "--kvm-switch"},
         "\"/opt/Lumora Center/lumora-center\" --kvm-switch"},
        {{"/tmp/100%/a$b\"c`d\\e's", "--kvm-switch"}, "\"/tmp/100%%/a\\$b\\\"c\\`d\\\\e's\" --kvm-switch"},
        {{"/tmp/it's"}, "\"/tmp/it's\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(gnomeCommandLine(c.command), c.line);
        EXPECT_EQ(parseGnomeCommandLine(c.line), std::optional<std::vector<std::string>>(c.command));
    }
    EXPECT_EQ(parseGnomeCommandLine("program %f"), std::nullopt) << "a field code is no word of ours";
    EXPECT_EQ(parseGnomeCommandLine("\"unclosed"), std::nullopt);
}

// This id is also the last segment of kOurPath, so the two must change together. GSettings
// requires the path to begin and end with a slash.
constexpr const char* kOurs = "lumora-center-kvm-switch";
constexpr const char* kOurPath =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/lumora-center-kvm-switch/";
constexpr const char* kTheirPath =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";

// The user's settings as GNOME's own Settings leave them: one custom shortcut of the user's, and a
// setting of another schema.
constexpr const char* kUsersKeyfile = R"([org/gnome/settings-daemon/plugins/media-keys]
custom-keybindings=['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']

[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0]
name='Terminal'
command='gnome-terminal --window'
binding='<Control><Alt>t'

[org/gnome/desktop/interface]
clock-format='24h'
)";

// What the keyfile holds, read through a GSettings of the test's own.
struct Readback {
    std::vector<std::string> listed;
    // Looking up a missing path with [] adds three empty strings, so a comparison in a test then
    // fails without a crash.
    std::map<std::string, std::array<std::string, 3>> entries;  // path: name, command, binding
};

// Builds a new backend on each call, so the values come from the file and not from what the object
// under test remembers. The private context, pushed before the backend is made, keeps the
// backend's file watching off the default context.
Readback readKeyfile(const std::filesystem::path& file) {
    Readback readback;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // With "/" as root and no root group, a settings path maps to the group of the same name
    // without its outer slashes, as the groups in kUsersKeyfile are named.
    GSettingsBackend* backend = g_keyfile_settings_backend_new(file.c_str(), "/", nullptr);
    // The default source is borrowed from GLib and is not released below, unlike the two schemas
    // looked up in it.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* listSchema = g_settings_schema_source_lookup(source, kGnomeMediaKeysSchema, TRUE);
    GSettings* list = g_settings_new_full(listSchema, backend, nullptr);
    gchar** paths = g_settings_get_strv(list, kGnomeCustomKeybindingsKey);
    GSettingsSchema* entrySchema =
        g_settings_schema_source_lookup(source, kGnomeCustomKeybindingSchema, TRUE);
    for (gchar** path = paths; *path != nullptr; ++path) {
        // A path listed twice appears twice here but shares one element of entries, so only this
        // vector can show a duplicate.
        readback.listed.emplace_back(*path);
        // The entry schema has no path of its own, so each entry's path is passed in; the list's
        // schema has a fixed one and takes null.
        GSettings* entry = g_settings_new_full(entrySchema, backend, *path);
        auto& values = readback.entries[*path];
        const char* keys[] = {"name", "command", "binding"};
        for (std::size_t i = 0; i < 3; ++i) {
            gchar* value = g_settings_get_string(entry, keys[i]);
            values[i] = value;
            g_free(value);
        }
        g_object_unref(entry);
    }
    g_strfreev(paths);
    g_settings_schema_unref(entrySchema);
    g_object_unref(list);
    g_settings_schema_unref(listSchema);
    g_object_unref(backend);
    // Dispatches without blocking whatever is still pending on the context, after the settings and
    // backend are released and before the context goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return readback;
}

// Gives the raw text, so a setting can be checked without its schema. A file that cannot be opened
// gives an empty string.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class GnomeCustomShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // A fatal failure here keeps the test body from running, so readKeyfile is not reached
        // without the schemas it looks up.
        ASSERT_TRUE(gnomeCustomShortcutSchemaInstalled(&why))
            << why << " (scripts/setup installs gnome-settings-daemon-common)";
        // The temporary stream closes at the end of this statement, so the contents are in the
        // file before it is opened as settings.
        std::ofstream(keyfile) << kUsersKeyfile;
        shortcuts = GnomeCustomShortcuts::openKeyfile(keyfile.string());
        ASSERT_TRUE(shortcuts);
    }

    // Order matters: keyfile is built from folder, and shortcuts, declared later, is destroyed
    // before both.
    TemporaryFolder folder{"gnome-shortcuts"};
    std::filesystem::path keyfile = folder.path() / "keyfile";
    std::shared_ptr<GnomeCustomShortcuts> shortcuts;
    const DesktopShortcut switchShortcut{"Lumora Center: switch KVM source",
                                         {"/opt/Lumora Center/lumora-center", "--kvm-switch"},
                                         {kAlt | kSuper, "Left"}};
};

TEST_F(GnomeCustomShortcutsTest, WrittenOnceBesideTheUsersEntryAndUpdatedInPlace) {
    const auto before = shortcuts->find(kOurs);
    EXPECT_TRUE(before.ok()) << before.failure;
    EXPECT_FALSE(before.stored) << "not listed yet";

    const auto written = shortcuts->write(kOurs, switchShortcut);
    ASSERT_TRUE(written.ok()) << written.failure;
    ASSERT_TRUE(written.stored);
    EXPECT_EQ(written.stored->shortcut, switchShortcut);
    EXPECT_EQ(written.stored->binding, "<Alt><Super>Left");
    EXPECT_EQ(written.stored->commandLine, "\"/opt/Lumora Center/lumora-center\" --kvm-switch");

    // Nothing waits between the write and this read, so write must have reached the file by the
    // time it returns.
    Readback readback = readKeyfile(keyfile);
    EXPECT_EQ(readback.listed, (std::vector<std::string>{kTheirPath, kOurPath}));
    EXPECT_EQ(readback.entries[kTheirPath],
              (std::array<std::string, 3>{"Terminal", "gnome-terminal --window", "<Control><Alt>t"}));
    EXPECT_EQ(readback.entries[kOurPath],
              (std::array<std::string, 3>{"Lumora Center: switch KVM source",
                                          "\"/opt/Lumora Center/lumora-center\" --kvm-switch",
                                          "<Alt><Super>Left"}));

    DesktopShortcut changed = switchShortcut;
    // Replaces the whole combination: Alt and Super must vanish from the stored binding, not merge
    // with Shift.
    changed.keys = {key_flags::shift, "Left"};
    const auto updated = shortcuts->write(kOurs, changed);
    ASSERT_TRUE(updated.ok()) << updated.failure;
    EXPECT_EQ(updated.stored->binding, "<Shift>Left");
    readback = readKeyfile(keyfile);
    EXPECT_EQ(readback.listed, (std::vector<std::string>{kTheirPath, kOurPath})) << "listed once";
    EXPECT_EQ(readback.entries[kOurPath][2], "<Shift>Left");
    EXPECT_EQ(readback.entries[kTheirPath][0], "Terminal");
    EXPECT_NE(fileText(keyfile).find("clock-format='24h'"), std::string::npos)
        << "another schema's setting kept";

    // Another run of the program finds it where it was written.
    const auto again = GnomeCustomShortcuts::openKeyfile(keyfile.string())->find(kOurs);
    ASSERT_TRUE(again.stored);
    EXPECT_EQ(again.stored->shortcut, changed);
}

TEST_F(GnomeCustomShortcutsTest, WhatIsNotOursOrNotListedIsNoShortcutOfOurs) {
    // The user removed it in GNOME's Settings, which leaves the entry's values but not its place in the list.
    std::ofstream(keyfile, std::ios::app)
        << "\n[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
           "lumora-center-kvm-switch]\nname='Lumora Center: switch KVM source'\n";
    // The list decides. A group with values but no place in custom-keybindings counts as absent,
    // which is no failure: ok() holds and stored is empty.
    const auto unlisted = shortcuts->find(kOurs);
    EXPECT_TRUE(unlisted.ok()) << unlisted.failure;
    EXPECT_FALSE(unlisted.stored);

    // An id becomes a segment of the settings path, so slashes, an empty id and capitals are
    // refused. Unlike an unlisted id, these make find itself fail.
    for (const char* id : {"custom0/../x", "", "Custom0", "a/b"}) {
        EXPECT_FALSE(shortcuts->write(id, switchShortcut).ok()) << id;
        EXPECT_FALSE(shortcuts->find(id).ok()) << id;
    }
    DesktopShortcut badKey = switchShortcut;
    badKey.keys.key = "Left'";
    EXPECT_NE(shortcuts->write(kOurs, badKey).failure.find("no key GNOME knows"), std::string::npos);
    // Covers the bad ids as well as the bad key: none of them may have added a path to the list.
    EXPECT_EQ(readKeyfile(keyfile).listed, std::vector<std::string>{kTheirPath})
        << "a refused write writes nothing";
}

TEST_F(GnomeCustomShortcutsTest, ACombinationSetInGnomesSettingsIsReadAsItsText) {
    // Opened without append, this replaces the file from SetUp, so the user's custom0 is gone and
    // only our entry is listed. A new instance then reads it.
    std::ofstream(keyfile) << "[org/gnome/settings-daemon/plugins/media-keys]\ncustom-keybindings=['"
                           << kOurPath
                           << "']\n\n[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
                              "lumora-center-kvm-switch]\nname='KVM'\ncommand='lumora-center --kvm-switch'\n"
                              "binding='<Hyper>k'\n";
    const auto found = GnomeCustomShortcuts::openKeyfile(keyfile.string())->find(kOurs);
    ASSERT_TRUE(found.stored);
    EXPECT_EQ(found.stored->shortcut.name, "KVM");
    EXPECT_EQ(found.stored->shortcut.command, (std::vector<std::string>{"lumora-center", "--kvm-switch"}));
    // An unreadable binding does not spoil the entry: name and command are still read, keys stays
    // empty, and binding keeps the stored text "<Hyper>k".
    EXPECT_TRUE(found.stored->shortcut.keys.isEmpty()) << "a modifier we do not read";
    EXPECT_EQ(found.stored->binding, "<Hyper>k");
}

}  // namespace
}  // namespace lumora::platform
