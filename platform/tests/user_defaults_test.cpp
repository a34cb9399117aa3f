#include "lumora/platform/user_defaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "lumora/platform/paths.h"

using lumora::platform::JsonFileUserDefaults;
using lumora::platform::MemoryUserDefaults;
using lumora::platform::TemporaryFolder;
using lumora::platform::UserDefaults;

namespace {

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
    EXPECT_EQ(defaults.writeCount(), 5u);
}

TEST(UserDefaults, FileStoreSurvivesARestartAndCreatesItsFolder) {
    TemporaryFolder folder;
    const auto file = folder.path() / "LumoraCenter" / "user-defaults.json";
    {
        JsonFileUserDefaults defaults(file);
        exerciseTypes(defaults);
    }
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

TEST(UserDefaults, UnreadableFileCountsAsEmptyAndIsReplacedOnWrite) {
    TemporaryFolder folder;
    const auto file = folder.path() / "user-defaults.json";
    std::ofstream(file) << "{ not json";
    JsonFileUserDefaults defaults(file);
    EXPECT_FALSE(defaults.contains("anything"));
    defaults.setBool("isMediaKeyBrightnessControlEnabled", false);
    std::ifstream in(file);
    const auto json = nlohmann::json::parse(in);
    EXPECT_EQ(json.at("isMediaKeyBrightnessControlEnabled"), false);
}
