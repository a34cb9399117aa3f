#include "shell/multiscreen_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

constexpr const char* kValid =
    R"({"multi_frame":{"enable":true,"selected_items":[0,1,12]},"pip_pbp":{"enable":false,"selected_items":-1},)"
    R"("kvm":{"nimble_kvm":false,"hotkey":10}})";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MultiScreenConfigFile, RoundTripIsOneCompactLine) {
    testing::TessalyFixture fixture;
    MultiScreenConfig config;
    config.multi_frame = {true, {12, 0, 1}};
    config.pip_pbp = {true, -1};
    config.kvm = {false, 10};
    const auto message = writeUserConfig(config, fixture.folder.path().string());
    ASSERT_TRUE(message.has_value());
    const std::string text = readFile(fixture.configPath());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(*message, "Success to save JSON file to " + fixture.configPath().string() +
                            ", String content: \n" + text);
    EXPECT_EQ(readUserConfig(fixture.folder.path().string()), config);
}

TEST(MultiScreenConfigFile, StrictReadingMakesAnyDefectAbsent) {
    const std::vector<std::pair<std::string, const char*>> defects{
        {R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},"kvm":{"nimble_kvm":false}})",
         "kvm without hotkey"},
        {R"({"multi_frame":{"enable":1,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},"kvm":{"nimble_kvm":false,"hotkey":0}})",
         "1 as a Boolean"},
        {R"({"multi_frame":{"enable":true,"selected_items":["8"]},"pip_pbp":{"enable":false,"selected_items":-1},"kvm":{"nimble_kvm":false,"hotkey":0}})",
         "a text as an item"},
        {R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":1.5},"kvm":{"nimble_kvm":false,"hotkey":0}})",
         "a fraction"},
        {R"({"multi_frame":{"enable":true,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},"kvm":{"nimble_kvm":false,"hotkey":18446744073709551615}})",
         "beyond 64 bits"},
        {R"({"multi_frame":{"enable":true,"selected_items":0},"pip_pbp":{"enable":false,"selected_items":-1},"kvm":{"nimble_kvm":false,"hotkey":0}})",
         "items not an array"},
        {R"([1,2,3])", "an array root"},
        {R"({"multi_frame":{"enable":true,"selected_items":[0]})", "truncated"},
        {"", "empty"},
    };
    for (const auto& [text, why] : defects) {
        SCOPED_TRACE(why);
        EXPECT_EQ(decodeConfig(text), std::nullopt);
    }
}

TEST(MultiScreenConfigFile, ExtraKeysIgnoredDuplicatesCollapseMinusOneSurvives) {
    const auto config = decodeConfig(
        R"({"extra":1,"multi_frame":{"enable":false,"selected_items":[3,3,1],"x":[]},)"
        R"("pip_pbp":{"enable":true,"selected_items":-1},"kvm":{"nimble_kvm":true,"hotkey":0,"y":"z"}})");
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->multi_frame.selected_items, (std::set<std::int64_t>{1, 3}));
    EXPECT_EQ(config->pip_pbp.selected_items, -1);
    EXPECT_TRUE(config->kvm.nimble_kvm);
    const auto empty = decodeConfig(
        R"({"multi_frame":{"enable":false,"selected_items":[]},"pip_pbp":{"enable":true,"selected_items":2},"kvm":{"nimble_kvm":true,"hotkey":0}})");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->multi_frame.selected_items.empty());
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
    EXPECT_EQ(writeUserConfig(other, fixture.folder.path().string(), failingRename), std::nullopt);
    EXPECT_EQ(readUserConfig(fixture.folder.path().string()), before);
    // The real writer into a missing folder writes nothing and creates no folder.
    EXPECT_EQ(writeUserConfig(other, (fixture.folder.path() / "missing").string()), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(fixture.folder.path() / "missing"));
}

}  // namespace
}  // namespace lumora::multimonitor
