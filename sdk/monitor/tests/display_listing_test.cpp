/*
 * Checks the parsing of display numbers and of the JSON display listing. The number parsers accept
 * a text only as a whole and return no value for anything else, and the listing reads its display
 * ids as hexadecimal text. Damage to the listing's structure rejects all of it, while an unusable
 * field inside a display object costs only that field.
 */
#include "lumora/monitor/display_listing.h"

#include <gtest/gtest.h>

using namespace lumora::sdk;

TEST(DisplayNumber, ParsingRules) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> number;
    };
    // One leading sign may precede the digits, which must run to the end of the text. 4294967295
    // is the largest 32-bit value; the next one yields no number instead of wrapping to 0. A minus
    // passes with zero but not with 1.
    const Case cases[] = {
        {"2", 2u},
        {"007", 7u},
        {"+5", 5u},
        {"-0", 0u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {" 2", std::nullopt},
        {"2 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1f", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDisplayNumber(c.text), c.number) << '"' << c.text << '"';
    }
    EXPECT_EQ(parseDisplayNumber(nullptr), std::nullopt);
}

TEST(DisplayNumber, HexadecimalListingIds) {
    // Base 16 takes either letter case but no 0x prefix: 1f is 1 * 16 + 15 = 31. The text
    // 100000000 is 2^32, one past the range.
    EXPECT_EQ(parseUnsigned32("1f", 16), 31u);
    EXPECT_EQ(parseUnsigned32("1F", 16), 31u);
    EXPECT_EQ(parseUnsigned32("ffffffff", 16), 0xFFFFFFFFu);
    EXPECT_EQ(parseUnsigned32("100000000", 16), std::nullopt);
    EXPECT_EQ(parseUnsigned32("0x1f", 16), std::nullopt);
    EXPECT_EQ(parseUnsigned32("g", 16), std::nullopt);
}

TEST(DisplayListing, ParsesTheDisplayObjects) {
    const auto displays = parseDisplayListing(R"({"SPDisplaysDataType":[{"_name":"gpu","spdisplays_ndrvs":[
        {"_name":"KVO Q27","_spdisplays_displayID":"1f","_spdisplays_display-serial-number":"SN1",
         "_spdisplays_display-vendor-id":"2ecf"},
        {"_name":7,"_spdisplays_displayID":"zz"},
        {"_spdisplays_displayID":5,"_spdisplays_display-vendor-id":11}
    ]}]})");
    ASSERT_TRUE(displays);
    // Displays with unusable fields still keep their place in the list, so a caller has to test
    // displayID before using it.
    ASSERT_EQ(displays->size(), 3u);
    EXPECT_EQ((*displays)[0].displayID, 31u);
    EXPECT_EQ((*displays)[0].name, "KVO Q27");
    EXPECT_EQ((*displays)[0].serialNumber, "SN1");
    EXPECT_EQ((*displays)[0].vendorId, "2ecf");
    EXPECT_EQ((*displays)[1].displayID, std::nullopt);  // not hexadecimal
    EXPECT_EQ((*displays)[1].name, "");                 // not text
    EXPECT_EQ((*displays)[2].displayID, std::nullopt);  // a number, not text
    EXPECT_EQ((*displays)[2].vendorId, std::nullopt);
}

TEST(DisplayListing, RejectsEveryOtherShape) {
    // From the third text on, the cases go one level deeper at a time: the root, the main array,
    // its first element, the display array and at last a display that isn't an object.
    const char* broken[] = {
        "",
        "not json",
        "[]",
        R"({})",
        R"({"SPDisplaysDataType":{}})",
        R"({"SPDisplaysDataType":[]})",
        R"({"SPDisplaysDataType":[1]})",
        R"({"SPDisplaysDataType":[{}]})",
        R"({"SPDisplaysDataType":[{"spdisplays_ndrvs":{}}]})",
        R"({"SPDisplaysDataType":[{"spdisplays_ndrvs":[1]}]})",
    };
    for (const char* text : broken) {
        EXPECT_FALSE(parseDisplayListing(text)) << text;
    }
    // An empty list of displays is a valid listing; the monitor list then treats it as a failure.
    EXPECT_TRUE(parseDisplayListing(R"({"SPDisplaysDataType":[{"spdisplays_ndrvs":[]}]})"));
}
