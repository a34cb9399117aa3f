/*
 * Checks typed key-value settings in two stores, one in memory and one backed by a JSON file,
 * through their shared interface. One helper writes, reads and removes values through that
 * interface, so both stores must give the same answers. The file tests then look at what a second
 * store reads back, and at what lies on disk after a damaged start. The observer tests use a
 * manual queue: a change only queues a callback, which runs once the test drains the queue.
 */
#include "lumora/platform/user_defaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>
#include <nlohmann/json.hpp>

#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"

using lumora::platform::JsonFileUserDefaults;
using lumora::platform::MemoryUserDefaults;
using lumora::platform::TemporaryFolder;
using lumora::platform::UserDefaults;

namespace {

// Leaves "i", "d" and "s" stored and "b" removed, which the callers rely on. It makes five changes
// in all, four sets and one removal.
void exerciseTypes(UserDefaults& defaults) {
    defaults.setBool("b", true);
    defaults.setInt("i", -42);
    defaults.setDouble("d", 0.25);
    defaults.setString("s", "{\"dark\":{}}");
    EXPECT_EQ(defaults.boolValue("b"), true);
    EXPECT_EQ(defaults.intValue("i"), -42);
    EXPECT_EQ(defaults.doubleValue("d"), 0.25);
    EXPECT_EQ(defaults.doubleValue("i"), -42.0);  // whole numbers read as doubles
    EXPECT_EQ(defaults.stringValue("s"), "{\"dark\":{}}");
    // The wrong type reads as absent rather than as a converted value.
    EXPECT_FALSE(defaults.boolValue("i"));
    // The widening goes one way: -42 reads as -42.0 above, but 0.25 has no whole-number reading
    // and is absent.
    EXPECT_FALSE(defaults.intValue("d"));
    EXPECT_FALSE(defaults.stringValue("b"));
    EXPECT_FALSE(defaults.contains("missing"));
    defaults.removeValue("b");
    EXPECT_FALSE(defaults.contains("b"));
}

}  // namespace

TEST(UserDefaults, MemoryStoreKeepsTypedValues) {
    MemoryUserDefaults defaults;
    exerciseTypes(defaults);
    // The removal counts as a write along with the four sets; the reads in between add nothing.
    EXPECT_EQ(defaults.writeCount(), 5u);
}

TEST(UserDefaults, FileStoreSurvivesARestartAndCreatesItsFolder) {
    TemporaryFolder folder;
    const auto file = folder.path() / "LumoraCenter" / "user-defaults.json";
    {
        JsonFileUserDefaults defaults(file);
        exerciseTypes(defaults);
    }
    // The first store is destroyed by now, so these values can only have come from the file.
    JsonFileUserDefaults reread(file);
    EXPECT_FALSE(reread.contains("b"));
    EXPECT_EQ(reread.intValue("i"), -42);
    EXPECT_EQ(reread.doubleValue("d"), 0.25);
    EXPECT_EQ(reread.stringValue("s"), "{\"dark\":{}}");
    // No temporary files are left beside the store.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        ++files;
    EXPECT_EQ(files, 1u);
}

// A file cut short by a crash or an editor holds the user's choices: it is kept aside, not written over.
TEST(UserDefaults, ADamagedFileIsKeptAsideAndTheStoreStartsFromDefaults) {
    TemporaryFolder folder;
    const auto file = folder.path() / "user-defaults.json";
    const std::string damaged = "{ \"isAutoUpdate\": false, \"themeOptionKey\": \"Gam";
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the store opens it.
    std::ofstream(file) << damaged;
    // Capture has to begin before the store is built, because the message is logged during
    // construction.
    testing::internal::CaptureStderr();
    JsonFileUserDefaults defaults(file);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(defaults.contains("isAutoUpdate"));
    EXPECT_NE(logged.find("kept as"), std::string::npos) << logged;
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.path().extension() == ".damaged") aside.push_back(entry.path());
    }
    // Must stop the test on failure, since aside[0] is read next.
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream keptIn(aside[0]);
    std::stringstream kept;
    kept << keptIn.rdbuf();
    EXPECT_EQ(kept.str(), damaged);

    // A write after the damaged start puts a fresh, parseable file at the original path while the
    // store is still alive.
    defaults.setBool("isMediaKeyBrightnessControlEnabled", false);
    std::ifstream in(file);
    const auto json = nlohmann::json::parse(in);
    EXPECT_EQ(json.at("isMediaKeyBrightnessControlEnabled"), false);
}

TEST(UserDefaults, ParsedFileKeepsTheKindsItStoresAndRefusesWhatIsNotAnObject) {
    const auto values = lumora::platform::parseUserDefaults(
        R"({"b": true, "i": 3, "d": 0.5, "s": "x", "list": [1], "none": null, "object": {}})");
    ASSERT_TRUE(values);
    // Seven keys go in and four come out: the list, the null and the nested object are dropped
    // without failing the parse.
    EXPECT_EQ(values->size(), 4u);
    EXPECT_EQ(std::get<bool>(values->at("b")), true);
    EXPECT_EQ(std::get<std::int64_t>(values->at("i")), 3);
    // "[]" and "\"text\"" are valid JSON but not objects; the others are not valid JSON at all.
    for (const char* damaged : {"", "{", "[]", "\"text\"", "{\"a\": 1,}"}) {
        EXPECT_FALSE(lumora::platform::parseUserDefaults(damaged)) << damaged;
    }
}

TEST(UserDefaultsObservation, EveryWriterIsSeenOnTheObserversQueueAndDefaultsFillTheGaps) {
    auto queue = std::make_shared<lumora::platform::ManualQueue>();
    MemoryUserDefaults defaults;
    defaults.registerDefaults({{"ipd", UserDefaults::Value{63.5}}, {"on", UserDefaults::Value{true}}});
    EXPECT_EQ(defaults.doubleValue("ipd"), 63.5);
    EXPECT_FALSE(defaults.contains("ipd")) << "a registered default is not stored";
    defaults.setString("on", "text");
    EXPECT_EQ(defaults.boolValue("on"), true) << "a value of another type reads as the default";

    int seen = 0;
    // Adds 1 when the new value is already readable at delivery and 100 otherwise, so a total of 1
    // proves both a single call and the right value.
    const auto id = defaults.addObserver("ipd", queue, [&] { seen += defaults.doubleValue("ipd") == 60.0 ? 1 : 100; });
    defaults.setDouble("ipd", 60.0);
    defaults.setDouble("other", 1.0);
    EXPECT_EQ(seen, 0) << "delivered on the queue only";
    queue->runUntilIdle();
    EXPECT_EQ(seen, 1);

    // Removed between the change and its delivery: not called.
    defaults.removeValue("ipd");
    // A late call would find the registered 63.5 instead of 60.0 and raise the total to 101.
    defaults.removeObserver(id);
    queue->runUntilIdle();
    EXPECT_EQ(seen, 1);
}

TEST(UserDefaultsObservation, FileStoreNotifiesToo) {
    auto queue = std::make_shared<lumora::platform::ManualQueue>();
    TemporaryFolder folder;
    JsonFileUserDefaults defaults(folder.path() / "d.json");
    int seen = 0;
    defaults.addObserver("k", queue, [&] { ++seen; });
    defaults.setInt("k", 1);
    defaults.removeValue("k");
    defaults.removeValue("k");  // nothing there: no change to report
    queue->runUntilIdle();
    // The set and the first removal are delivered separately, though both were queued before the
    // queue ran.
    EXPECT_EQ(seen, 2);
}
