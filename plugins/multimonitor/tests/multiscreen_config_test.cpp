/*
 * Checks how the multi-screen configuration gets to and from its JSON file. Decoding judges the
 * file member by member: a bad member is refused and takes its default, while a text that cannot
 * be used as a whole gives no reading. Writing merges chosen members over what the file holds, and
 * reports failure through an empty result, a list of findings and a shared notice. The file tests
 * work in a fixture's folder and pass its clock along, which also decides the name under which a
 * damaged file is kept aside.
 */
#include "shell/multiscreen_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>

#include "lumora/platform/paths.h"
#include "lumora/platform/stored_file_notices.h"
#include "lumora/testing/planted_stored_files.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

// A sound file with neither a hotkey monitor nor a per-monitor list, so it also stands for a file
// from before those keys. Its hotkey, 10, is what later tests look for to know that this file was
// read.
constexpr const char* kValid =
    R"({"multi_frame":{"enable":true,"selected_items":[0,1,12]},"pip_pbp":{"enable":false,"selected_items":-1},)"
    R"("kvm":{"nimble_kvm":false,"hotkey":10}})";

// Takes the file as it is, line breaks included, which the one-line check relies on. A file that
// cannot be opened gives an empty text and no error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MultiScreenConfigFile, RoundTripIsOneCompactLine) {
    testing::TessalyFixture fixture;
    MultiScreenConfig config;
    // The items are given out of order on purpose: they are held in a set, so the order does not
    // matter to the comparison at the end.
    config.multi_frame = {true, {12, 0, 1}};
    config.pip_pbp = {true, -1};
    // Two monitors of one model, told apart by serial and display, with opposite flags: mixing
    // them up on the way through the file would break the final equality.
    config.kvm = {false, 10, KVMMonitor{"0012345", "NK27QG", 72},
                  {{KVMMonitor{"0012345", "NK27QG", 72}, true}, {KVMMonitor{"0067890", "NK27QG", 73}, false}}};
    std::vector<std::string> findings;
    const auto message =
        writeUserConfig(config, allConfigMembers(), fixture.folder.path().string(), fixture.clock, findings);
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(findings.empty());
    const std::string text = readFile(fixture.configPath());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The serial must be written as text, since a number would lose the leading zeros of 0012345.
    EXPECT_NE(text.find(R"("monitor":{"serial":"0012345","model":"NK27QG","display":72})"), std::string::npos)
        << text;
    // The returned message quotes the file's exact contents, so it is compared with the bytes read
    // back and not with a second encoding.
    EXPECT_EQ(*message, "Success to save JSON file to " + fixture.configPath().string() +
                            ", String content: \n" + text);
    // A reading that failed would be an empty optional, which never equals a configuration, so
    // this also checks that the file could be read.
    EXPECT_EQ(readUserConfig(fixture.folder.path().string()), config);
}

// A file written before the hotkey named its monitor is read as before, with no monitor and no refusal;
// a monitor that is no monitor is refused on its own.
TEST(MultiScreenConfigFile, TheHotkeysMonitorIsOptionalAndCheckedOnItsOwn) {
    const auto old = decodeConfig(kValid);
    ASSERT_TRUE(old.has_value());
    EXPECT_TRUE(old->refused.empty());
    EXPECT_FALSE(old->config.kvm.monitor.has_value());

    const auto named = decodeConfig(
        R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":false,"hotkey":11,"monitor":{"serial":"","model":"NK27QG"}}})");
    ASSERT_TRUE(named.has_value());
    EXPECT_TRUE(named->refused.empty());
    // An empty serial and a missing display are both accepted: the display stays unset and is not
    // filled with a number.
    EXPECT_EQ(named->config.kvm.monitor, (KVMMonitor{"", "NK27QG", std::nullopt}));

    const auto wrong = decodeConfig(
        R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":false,"hotkey":11,"monitor":{"model":7}}})");
    ASSERT_TRUE(wrong.has_value());
    // The model is a number here. Only the monitor is lost: the hotkey 11 beside it is kept,
    // though it then names no monitor.
    EXPECT_EQ(wrong->refused, ConfigMembers{ConfigMember::kvmMonitor});
    EXPECT_EQ(wrong->config.kvm.hotkey, 11);
    EXPECT_FALSE(wrong->config.kvm.monitor.has_value());
}

// Each monitor's Nimble KVM stands beside its identity; a file without the list (written before it)
// reads as its one flag for all, and a list that is no list of monitors is refused on its own.
TEST(MultiScreenConfigFile, NimbleKVMIsKeptPerMonitorAndAnOlderFileIsOneFlagForAll) {
    const KVMMonitor first{"0012345", "NK27QG", 72};
    const KVMMonitor second{"0067890", "NK27QG", 73};
    const auto old = decodeConfig(
        R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":true,"hotkey":0}})");
    ASSERT_TRUE(old.has_value());
    EXPECT_TRUE(old->refused.empty());
    EXPECT_TRUE(nimbleKVMFor(old->config.kvm, first));
    EXPECT_TRUE(nimbleKVMFor(old->config.kvm, second));

    // The general flag is true, and the list names only the second monitor, with false. The first
    // therefore falls back to true while the second follows its own entry.
    const auto own = decodeConfig(
        R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":true,"hotkey":0,"nimble_kvm_monitors":[)"
        R"({"serial":"0067890","model":"NK27QG","display":73,"nimble_kvm":false}]}})");
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(own->refused.empty());
    EXPECT_TRUE(nimbleKVMFor(own->config.kvm, first)) << "not in the list: the flag for all";
    EXPECT_FALSE(nimbleKVMFor(own->config.kvm, second));

    // Setting the first monitor adds an entry, and setting the second replaces the one it has. The
    // list grows from one entry to two; a third would mean a monitor was listed twice.
    KVM kvm = own->config.kvm;
    setNimbleKVMFor(kvm, first, false);
    setNimbleKVMFor(kvm, second, true);
    EXPECT_EQ(kvm.nimble_kvm_monitors.size(), 2u);
    EXPECT_FALSE(nimbleKVMFor(kvm, first));
    EXPECT_TRUE(nimbleKVMFor(kvm, second));

    const auto wrong = decodeConfig(
        R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":false,"hotkey":0,"nimble_kvm_monitors":[{"model":"NK27QG"}]}})");
    ASSERT_TRUE(wrong.has_value());
    // One incomplete entry costs the whole list, not just that entry, and nothing outside the
    // list.
    EXPECT_EQ(wrong->refused, ConfigMembers{ConfigMember::nimbleKVMMonitors});
}

// A monitor's page reads the file on the main thread: a sound file is read while another writer holds
// its lock, since writers replace it in one piece.
TEST(MultiScreenConfigFile, ASoundFileIsReadWithoutWaitingForTheLock) {
    testing::TessalyFixture fixture;
    fixture.writeConfig(kValid);
    auto writer = std::make_unique<platform::FileLock>(fixture.configPath());
    ASSERT_TRUE(writer->locked());
    // The async policy is needed: a deferred load would start only at get(), and wait_for would
    // never report it as ready.
    auto load = std::async(std::launch::async, [&fixture] {
        return loadConfigFile(fixture.folder.path().string(), fixture.clock);
    });
    // The result is kept and checked only after the lock is released. A future from std::async
    // waits for its task when destroyed, so leaving the test here with the lock held could hang on
    // a load that waits for that lock. The 30 seconds are only an upper limit; a good run does not
    // use them.
    const bool readWhileLocked = load.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    writer.reset();
    EXPECT_TRUE(readWhileLocked);
    const ConfigLoad loaded = load.get();
    ASSERT_TRUE(loaded.reading.has_value());
    EXPECT_EQ(loaded.reading->config.kvm.hotkey, 10);
    EXPECT_TRUE(loaded.findings.empty());
}

// Each defect costs its own member, which takes its default; a text that is not a JSON object is a
// damaged file.
TEST(MultiScreenConfigFile, EachDefectRefusesItsOwnMember) {
    using CM = ConfigMember;
    // The refused set is compared exactly, so a case also fails when a sound member is refused
    // along with the bad one.
    struct Case {
        std::string text;
        const char* why;
        ConfigMembers refused;
    };
    // Types are not converted: 1 is no Boolean, "8" is no number and 1.5 is not rounded.
    // 18446744073709551615 is 2 to the power of 64 minus 1, which would turn into -1 if forced
    // into a signed 64-bit number, so it has to be refused before any such conversion. A missing
    // section counts as all of its members missing, as in the last case, where two sections give
    // four refusals.
    const std::vector<Case> defects{
        {R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},"kvm":{"nimble_kvm":false}})",
         "kvm without hotkey",
         {CM::hotkey}},
        {R"({"multi_frame":{"enable":1,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},"kvm":{"nimble_kvm":false,"hotkey":0}})",
         "1 as a Boolean",
         {CM::frameEnable}},
        {R"({"multi_frame":{"enable":true,"selected_items":["8"]},"pip_pbp":{"enable":false,"selected_items":-1},"kvm":{"nimble_kvm":false,"hotkey":0}})",
         "a text as an item",
         {CM::frameItems}},
        {R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":1.5},"kvm":{"nimble_kvm":false,"hotkey":0}})",
         "a fraction",
         {CM::pipItem}},
        {R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":9},"kvm":{"nimble_kvm":false,"hotkey":0}})",
         "a layout beyond the table",
         {CM::pipItem}},
        {R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},"kvm":{"nimble_kvm":false,"hotkey":18446744073709551615}})",
         "beyond 64 bits",
         {CM::hotkey}},
        {R"({"multi_frame":{"enable":true,"selected_items":0},"pip_pbp":{"enable":"true","selected_items":-1},"kvm":{"nimble_kvm":false,"hotkey":0}})",
         "items not an array, a text as a Boolean",
         {CM::frameItems, CM::pipEnable}},
        {R"({"multi_frame":{"enable":true,"selected_items":[0]}})",
         "two sections missing",
         {CM::pipEnable, CM::pipItem, CM::nimbleKVM, CM::hotkey}},
    };
    for (const auto& c : defects) {
        SCOPED_TRACE(c.why);
        const auto reading = decodeConfig(c.text);
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->refused, c.refused);
        // There is one reason for each refused member, also where a single missing section refuses
        // two of them.
        EXPECT_EQ(reading->reasons.size(), c.refused.size());
        const MultiScreenConfig defaults = defaultConfig();
        for (const auto member : c.refused) {
            // A member that equals its default is not in the changed set, so this shows that the
            // refused value did not slip into the configuration.
            EXPECT_FALSE(changedMembers(defaults, reading->config).contains(member)) << "default value";
        }
        // A merge writes the refused members and keeps the rest.
        const auto merged = decodeConfig(mergeConfig(c.text, defaults, {}));
        ASSERT_TRUE(merged.has_value());
        EXPECT_TRUE(merged->refused.empty());
        // The repaired file must decode to what was already in use. For "kvm without hotkey", the
        // default hotkey is written into the file and the other members stay as they were.
        EXPECT_EQ(merged->config, reading->config);
    }
    // These give no reading at all, which differs from a reading with refusals: an array in place
    // of an object, a missing closing brace, an empty text and a trailing comma.
    for (const char* damaged :
         {"[1,2,3]", R"({"multi_frame":{"enable":true,"selected_items":[0]})", "", "{\"a\":1,}"}) {
        EXPECT_EQ(decodeConfig(damaged), std::nullopt) << damaged;
    }
}

// Favourites are grid cells 0 to 12, at most three of them, as the page lets the user choose them; a
// file holding anything else would tick more cells than the page allows and cut the overlay's panel.
TEST(MultiScreenConfigFile, FavouritesOutsideTheGridOrMoreThanThreeAreRefused) {
    const auto withItems = [](const std::string& items) {
        return R"({"multi_frame":{"enable":true,"selected_items":)" + items +
               R"(},"pip_pbp":{"enable":false,"selected_items":-1},"kvm":{"nimble_kvm":false,"hotkey":0}})";
    };
    struct Case {
        const char* items;
        bool refused;
    };
    // [0,1,2,3] breaks only the count, while [13] and [-1] break only the range. [3,3,1] passes
    // because duplicates collapse before counting matters: it holds two cells.
    const Case cases[] = {
        {"[0,1,2,3,4,5,99,-1]", true}, {"[13]", true}, {"[-1]", true},     {"[0,1,2,3]", true},
        {"[12,0,1]", false},           {"[]", false},  {"[3,3,1]", false},
    };
    for (const auto& c : cases) {
        const auto reading = decodeConfig(withItems(c.items));
        ASSERT_TRUE(reading.has_value()) << c.items;
        EXPECT_EQ(reading->refused.contains(ConfigMember::frameItems), c.refused) << c.items;
        if (c.refused) {
            // The list is replaced by the default as a whole; it is not cut down to three cells or
            // to those inside the grid.
            EXPECT_EQ(reading->config.multi_frame.selected_items, defaultConfig().multi_frame.selected_items);
            // The first case breaks both rules, with eight items of which 99 and -1 lie outside
            // the grid, yet it still gives a single reason.
            ASSERT_EQ(reading->reasons.size(), 1u);
            EXPECT_TRUE(reading->reasons[0].starts_with("multi_frame.selected_items: "))
                << reading->reasons[0];
        }
    }
}

// Re-encoding a value nested thousands of levels deep would exhaust the stack: such a file is damaged.
TEST(MultiScreenConfigFile, AFileNestedBeyondSixtyFourLevelsIsDamaged) {
    // Puts the nested arrays in front of the sound members: substr(1) drops the opening brace of
    // kValid, so the rest continues the object begun here. nested(60) is 61 levels deep with the
    // outer object, just under the limit.
    const auto nested = [](std::size_t depth) {
        return R"({"note":)" + std::string(depth, '[') + std::string(depth, ']') + "," +
               std::string(kValid).substr(1);
    };
    EXPECT_TRUE(decodeConfig(nested(60)).has_value()) << "a sane depth is still read";
    EXPECT_EQ(decodeConfig(nested(100000)), std::nullopt);
    // Brackets inside a text are no nesting.
    const std::string quoted =
        R"({"note":")" + std::string(1000, '[') + R"(",)" + std::string(kValid).substr(1);
    EXPECT_TRUE(decodeConfig(quoted).has_value());

    testing::TessalyFixture fixture;
    fixture.writeConfig(nested(100000));
    const auto load = loadConfigFile(fixture.folder.path().string(), fixture.clock);
    EXPECT_FALSE(load.reading.has_value());
    EXPECT_FALSE(load.findings.empty()) << "kept aside with a line, like any damaged file";
    MultiScreenConfig mine;
    mine.kvm.hotkey = 9;
    std::vector<std::string> findings;
    // Only the hotkey is asked for, and the damaged file must not stand in the way of saving it.
    ASSERT_TRUE(
        writeUserConfig(mine, {ConfigMember::hotkey}, fixture.folder.path().string(), fixture.clock, findings)
            .has_value());
    EXPECT_EQ(readUserConfig(fixture.folder.path().string())->kvm.hotkey, 9);
    // With nothing usable to merge into, the result is a complete new file, although the set of
    // members to write is empty.
    EXPECT_EQ(mergeConfig(nested(100000), mine, {}), encodeConfig(mine)) << "nothing of it is re-encoded";
}

TEST(MultiScreenConfigFile, ExtraKeysIgnoredDuplicatesCollapseMinusOneSurvives) {
    const auto reading = decodeConfig(
        R"({"extra":1,"multi_frame":{"enable":false,"selected_items":[3,3,1],"x":[]},)"
        R"("pip_pbp":{"enable":true,"selected_items":-1},"kvm":{"nimble_kvm":true,"hotkey":0,"y":"z"}})");
    ASSERT_TRUE(reading.has_value());
    EXPECT_TRUE(reading->refused.empty());
    // A duplicate is no defect: [3,3,1] becomes {1,3} with no refusal.
    EXPECT_EQ(reading->config.multi_frame.selected_items, (std::set<std::int64_t>{1, 3}));
    // -1 stays as it is even with the section enabled; it is neither refused nor replaced by a
    // layout.
    EXPECT_EQ(reading->config.pip_pbp.selected_items, -1);
    EXPECT_TRUE(reading->config.kvm.nimble_kvm);
    const auto empty = decodeConfig(
        R"({"multi_frame":{"enable":false,"selected_items":[]},"pip_pbp":{"enable":true,"selected_items":2},"kvm":{"nimble_kvm":true,"hotkey":0}})");
    ASSERT_TRUE(empty.has_value());
    // An empty list is a valid choice and must not be taken for a missing one, which would bring
    // the defaults back.
    EXPECT_TRUE(empty->config.multi_frame.selected_items.empty());
}

// Only the members asked for are written over what the file holds; its other keys stay.
TEST(MultiScreenConfigFile, AMergeWritesOnlyTheChangedMembers) {
    // The keys are deliberately not in the encoder's order and include one that no configuration
    // member uses, so that a file rebuilt from the configuration would not match.
    const std::string onDisk =
        R"({"kvm":{"hotkey":9,"nimble_kvm":false},"multi_frame":{"enable":true,"selected_items":[4]},)"
        R"("pip_pbp":{"enable":false,"selected_items":-1},"note":"mine"})";
    MultiScreenConfig mine = defaultConfig();
    mine.pip_pbp = {true, 3};
    // Hotkey 9 and cell 4 survive because only the two changed members are handed over. The key
    // order survives too: sorting would put "note" before "pip_pbp".
    EXPECT_EQ(mergeConfig(onDisk, mine, changedMembers(defaultConfig(), mine)),
              R"({"kvm":{"hotkey":9,"nimble_kvm":false},"multi_frame":{"enable":true,"selected_items":[4]},)"
              R"("pip_pbp":{"enable":true,"selected_items":3},"note":"mine"})");
    EXPECT_EQ(changedMembers(defaultConfig(), mine),
              (ConfigMembers{ConfigMember::pipEnable, ConfigMember::pipItem}));
    // An empty text counts as no file, so the empty set of changes does not limit what is written.
    EXPECT_EQ(mergeConfig("", mine, {}), encodeConfig(mine)) << "a new file gets every member";
}

TEST(MultiScreenConfigFile, FailedWriteLeavesThePreviousFileReadable) {
    testing::TessalyFixture fixture;
    fixture.writeConfig(kValid);
    const auto before = readUserConfig(fixture.folder.path().string());
    ASSERT_TRUE(before.has_value());
    // A writer whose rename fails after its temporary file was written.
    const ConfigFileWriter failingRename = [](const std::filesystem::path& target,
                                              const std::string& contents) {
        const auto temporary = target.parent_path() / ".multiscreen_config.json.partial";
        std::ofstream(temporary) << contents.substr(0, contents.size() / 2);
        std::filesystem::remove(temporary);
        return false;
    };
    MultiScreenConfig other;
    other.kvm.hotkey = 4;
    std::vector<std::string> findings;
    EXPECT_EQ(writeUserConfig(other, allConfigMembers(), fixture.folder.path().string(), fixture.clock,
                              findings, failingRename),
              std::nullopt);
    // The failure must leave a finding as well as an empty result, so that the caller has
    // something to log.
    EXPECT_FALSE(findings.empty());
    EXPECT_EQ(readUserConfig(fixture.folder.path().string()), before);
    // The real writer into a missing folder writes nothing and creates no folder.
    EXPECT_EQ(writeUserConfig(other, allConfigMembers(), (fixture.folder.path() / "missing").string(),
                              fixture.clock, findings),
              std::nullopt);
    // A missing folder is a failure to report, not something for the writer to put right.
    EXPECT_FALSE(std::filesystem::exists(fixture.folder.path() / "missing"));
}

// A valid file just under the size bound, filled with what no configuration holds, is refused at the
// bound it breaks: kept aside with a notice, the defaults used, and the next "Apply" writes a new file.
TEST(MultiScreenConfigFile, APlantedFilePastWhatTheFileMayHoldIsKeptAsideAtTheBoundItBreaks) {
    for (const auto& planted : lumora::testing::plantedStoredFiles(kConfigFileBounds)) {
        // A new fixture for each planted file gives it a folder of its own, so no file kept aside
        // in an earlier round can satisfy the checks.
        testing::TessalyFixture fixture;
        fixture.writeConfig(planted.text);
        // The counter runs on across loads, so only the difference belongs to this one. One value
        // above the bound is allowed: the value that shows the bound is broken has to be taken
        // first. A reader that parsed everything before checking would go far beyond it.
        const auto takenBefore = platform::storedJsonValuesTaken();
        const auto load = loadConfigFile(fixture.folder.path().string(), fixture.clock);
        EXPECT_FALSE(load.reading.has_value()) << planted.what;
        EXPECT_LE(platform::storedJsonValuesTaken() - takenBefore, kConfigFileBounds.values + 1) << planted.what;
        // The name of the file kept aside depends on the clock, so this must be the same clock
        // that was given to the load.
        const auto aside = platform::damagedFilePath(fixture.configPath(), fixture.clock);
        // Equal size shows that the user's file was moved aside whole, not cut at the bound.
        EXPECT_EQ(std::filesystem::file_size(aside), planted.text.size()) << planted.what;
        // The notices are shared by the whole process and may hold lines from other tests, so the
        // search is for this file's own name.
        const auto lines = platform::StoredFileNotices::shared().lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(aside.filename().string()) != std::string::npos;
        })) << planted.what;
        std::vector<std::string> findings;
        EXPECT_TRUE(writeUserConfig(defaultConfig(), allConfigMembers(), fixture.folder.path().string(),
                                    fixture.clock, findings)
                        .has_value())
            << planted.what;
    }
}

// "Apply" that cannot be saved was silent but for a log line: the file is named in the window's notice
// until a save lands.
TEST(MultiScreenConfigFile, AConfigurationThatCannotBeSavedIsNamedInTheNotice) {
    testing::TessalyFixture fixture;
    // A folder that is not empty, standing where the file belongs, makes the write fail. Unlike
    // removed permissions, this also works when the tests run as root.
    std::filesystem::create_directories(fixture.configPath() / "inside");
    // Looks the notice up afresh at each call, so it can be asked before and after the repair.
    // rfind with position 0 is a test for the start of the line, and the full path keeps notices
    // about other folders out.
    const auto named = [&fixture] {
        const auto lines = platform::StoredFileNotices::shared().lines();
        return std::any_of(lines.begin(), lines.end(), [&fixture](const std::string& line) {
            return line.rfind("multiscreen_config.json is not being saved: ", 0) == 0 &&
                   line.find(fixture.configPath().string()) != std::string::npos;
        });
    };
    std::vector<std::string> findings;
    EXPECT_FALSE(writeUserConfig(defaultConfig(), allConfigMembers(), fixture.folder.path().string(),
                                 fixture.clock, findings)
                     .has_value());
    EXPECT_TRUE(named());
    // With the obstacle gone, the same write succeeds, and that success alone must take the notice
    // away.
    std::filesystem::remove_all(fixture.configPath());
    EXPECT_TRUE(writeUserConfig(defaultConfig(), allConfigMembers(), fixture.folder.path().string(),
                                fixture.clock, findings)
                    .has_value());
    EXPECT_FALSE(named());
}

}  // namespace
}  // namespace lumora::multimonitor
