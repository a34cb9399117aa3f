#include <gtest/gtest.h>

#include "app_info.h"
#include "lumora/corvane/event_vocabulary.h"

namespace lumora::corvane {
namespace {

TEST(VocabularyTest, RawValuesInDeclarationOrderAndExactLookup) {
    const std::pair<EventType, const char*> expected[] = {
        {EventType::appInstaller, "app_installer"},
        {EventType::gaming, "Gaming"},
        {EventType::mainstream, "MainStream"},
        {EventType::portable, "Portable"},
        {EventType::velmor, "Velmor"},
        {EventType::lightbar, "LightBar"},
        {EventType::test, "test_type"},
    };
    ASSERT_EQ(allEventTypes().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(allEventTypes()[i], expected[i].first);
        EXPECT_EQ(rawValue(expected[i].first), expected[i].second);
        EXPECT_EQ(eventTypeFromRawValue(expected[i].second), expected[i].first);
    }
    EXPECT_EQ(eventTypeFromRawValue("gaming"), std::nullopt);
    EXPECT_EQ(eventTypeFromRawValue(""), std::nullopt);
    EXPECT_EQ(static_cast<int>(DateType::week), 2);
}

TEST(VocabularyTest, AppInfoLeavesOutAbsentLabels) {
    auto decoded = decodeAppInfo(nlohmann::json::parse(
        R"({"app_name":"A","app_version":"1.0.0.0","type":"Gaming","name":"n","label_1":"x","label_3":"z"})"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->label1, "x");
    EXPECT_EQ(decoded->label2, std::nullopt);
    EXPECT_EQ(decoded->datetime, std::nullopt);
    const auto encoded = encodeAppInfo(*decoded);
    EXPECT_FALSE(encoded.contains("label_2"));
    EXPECT_FALSE(encoded.contains("datetime"));
    EXPECT_EQ(encoded["label_3"], "z");
    EXPECT_EQ(decodeAppInfo(nlohmann::json::parse(encoded.dump())), decoded);
}

TEST(VocabularyTest, AppInfoNeedsTheFourFirstKeysAsTexts) {
    const char* refused[] = {
        R"({"app_version":"1","type":"t","name":"n"})",
        R"({"app_name":"A","type":"t","name":"n"})",
        R"({"app_name":"A","app_version":"1","name":"n"})",
        R"({"app_name":"A","app_version":"1","type":"t"})",
        R"({"app_name":1,"app_version":"1","type":"t","name":"n"})",
        R"({"app_name":"A","app_version":"1","type":"t","name":"n","label_1":5})",
        R"([])",
    };
    for (const char* text : refused) {
        EXPECT_EQ(decodeAppInfo(nlohmann::json::parse(text)), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace lumora::corvane
