/*
 * Checks the raw strings of the event types and the JSON form of an app record. The record tests
 * play encoder and decoder against each other and against the JSON library: an encoded record must
 * decode to an equal one, an unfit document decodes to nullopt, and the event body must match the
 * library's own dump or be nullopt where that dump throws.
 */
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
    // An ASSERT, since the loop indexes allEventTypes() up to the size of the expected table and
    // would read past the end of a shorter list.
    ASSERT_EQ(allEventTypes().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(allEventTypes()[i], expected[i].first);
        EXPECT_EQ(rawValue(expected[i].first), expected[i].second);
        EXPECT_EQ(eventTypeFromRawValue(expected[i].second), expected[i].first);
    }
    // The lookup minds the case: "Gaming" is a raw value, "gaming" is none. An unknown text gives
    // nullopt, not a default type.
    EXPECT_EQ(eventTypeFromRawValue("gaming"), std::nullopt);
    EXPECT_EQ(eventTypeFromRawValue(""), std::nullopt);
    // Pins the number behind the enumerator, so an enumerator put in front of week shows up here.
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
    // An absent optional leaves its key out altogether; a null value would still make contains()
    // true.
    EXPECT_FALSE(encoded.contains("label_2"));
    EXPECT_FALSE(encoded.contains("datetime"));
    EXPECT_EQ(encoded["label_3"], "z");
    // Goes through dumped text and a fresh parse, so the labels that were absent must still be
    // absent after a full round trip.
    EXPECT_EQ(decodeAppInfo(nlohmann::json::parse(encoded.dump())), decoded);
}

TEST(VocabularyTest, AppInfoNeedsTheFourFirstKeysAsTexts) {
    // The first four documents each lack one required key, the next two hold a number where a text
    // belongs, and the last is no object. The label_1 case shows that an optional key may be
    // missing but not of another type.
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

// The body is the JSON library's pretty print of the one record, byte for byte, whatever the texts
// hold; text that is no UTF-8 the library would refuse gives no body.
TEST(VocabularyTest, TheBodyIsTheLibrarysPrettyPrintOfTheRecord) {
    const std::string texts[] = {
        "",
        "plain",
        "quote \" backslash \\ slash /",
        std::string("controls \b\f\n\r\t \x01\x1f\x7f end") + std::string(1, '\0'),
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",  // up to U+10FFFF
    };
    for (const auto& text : texts) {
        // The text stands in a required field and in an optional one, so both take the same
        // escaping.
        AppInfo info{"app", "1.0.0.0", text, "open", text, "", std::nullopt, "2024W11"};
        const auto expected =
            nlohmann::ordered_json::array({encodeAppInfo(info)}).dump(2, ' ', false);
        EXPECT_EQ(encodeEventBody(info), expected);
    }
    const std::string malformed[] = {
        "\x80",              // a stray continuation byte
        "\xC3",              // cut short
        "\xC0\xAF",          // overlong
        "\xE0\x80\xAF",      // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",
        "\xE2\x82",          // cut short
        "\xE2\x28\xA1",      // a continuation byte missing
    };
    for (const auto& text : malformed) {
        // Only one optional label is malformed; that is enough to refuse the whole body.
        AppInfo info{"app", "1.0.0.0", "Gaming", "open", std::nullopt, std::nullopt, text, std::nullopt};
        EXPECT_EQ(encodeEventBody(info), std::nullopt) << ::testing::PrintToString(text);
        // By default dump() throws type_error on invalid UTF-8, which ties the refusals of
        // encodeEventBody to those of the library.
        EXPECT_THROW(nlohmann::ordered_json::array({encodeAppInfo(info)}).dump(2), nlohmann::json::type_error)
            << "the library refuses it too";
    }
}

}  // namespace
}  // namespace lumora::corvane
