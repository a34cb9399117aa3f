#include "model/capability_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

using lumora::presets::capabilitesFunc;
using lumora::presets::CapabilityEntries;
using lumora::presets::VCPCodeMap;

namespace {

// The pattern the scanner stands in for; std::regex serves as the oracle on short texts only (its
// recursion is what the scanner avoids on long ones).
CapabilityEntries regexEntries(const std::string& text) {
    static const std::regex pattern(R"((\w+)\(([^()]*(?:\([^()]*\)[^()]*)*)\))");
    CapabilityEntries entries;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it) {
        entries[(*it)[1].str()] = (*it)[2].str();
    }
    return entries;
}

TEST(CapabilityStringTest, OuterEntryWrapsTheInnerEntriesWhichAreFoundOneByOne) {
    const auto entries = capabilitesFunc::parseCapabilityString(
        "(prot(monitor)type(LCD)model(NK27QG)cmds(01 02 03 0C E3 F3)vcp(02 04 10 12 14(05 08 0B) 60(11 12 "
        "0F) "
        "DC(01 02 03))mccs_ver(2.2))");
    const CapabilityEntries expected{{"prot", "monitor"},
                                     {"type", "LCD"},
                                     {"model", "NK27QG"},
                                     {"cmds", "01 02 03 0C E3 F3"},
                                     {"vcp", "02 04 10 12 14(05 08 0B) 60(11 12 0F) DC(01 02 03)"},
                                     {"mccs_ver", "2.2"}};
    EXPECT_EQ(entries, expected);
}

TEST(CapabilityStringTest, EdgeCases) {
    struct Case {
        const char* text;
        CapabilityEntries expected;
    };
    const Case cases[] = {
        {"", {}},
        {"no entries at all", {}},
        {"vcp(10)vcp(12 14)", {{"vcp", "12 14"}}},  // the last one wins
        {"model(A)vcp(10 12", {{"model", "A"}}},    // an unclosed entry is not one
        // Two levels deep: the outer entry does not match, its inner entries do.
        {"vcp(14(05(01)) 10)", {{"14", "05(01)"}}},
        {"a(b(c)d(e)f(g)", {{"b", "c"}, {"d", "e"}, {"f", "g"}}},
        {"x()y(())", {{"x", ""}, {"y", "()"}}},
        {"caf\xc3\xa9(1) ok(2)", {{"ok", "2"}}},  // only ASCII word characters make a key
        {"_k9(v)", {{"_k9", "v"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capabilitesFunc::parseCapabilityString(c.text), c.expected) << c.text;
    }
}

TEST(CapabilityStringTest, AgreesWithThePatternOnRandomTexts) {
    std::mt19937 random(20261215);
    const std::string alphabet = "ab_1()( ) x(";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) {
            text += alphabet[random() % alphabet.size()];
        }
        ASSERT_EQ(capabilitesFunc::parseCapabilityString(text), regexEntries(text)) << text;
    }
}

TEST(CapabilityStringTest, LongAdversarialTextsEndWithoutExhaustingTheStack) {
    const std::size_t size = 100 * 1024;
    // Unclosed openings, runs of one group level, and a value that never closes.
    const std::string opens(size, '(');
    const std::string nestedOpen = [&] {
        std::string text = "k(";
        while (text.size() < size) {
            text += "w(v)";
        }
        return text;
    }();
    const std::string words = [&] {
        std::string text;
        while (text.size() < size) {
            text += "a(";
        }
        return text;
    }();
    const std::string longValue = "vcp(" + std::string(size, '1') + ")";
    EXPECT_TRUE(capabilitesFunc::parseCapabilityString(opens).empty());
    EXPECT_EQ(capabilitesFunc::parseCapabilityString(nestedOpen).size(), 1u);  // "w" -> "v"
    EXPECT_TRUE(capabilitesFunc::parseCapabilityString(words).empty());
    EXPECT_EQ(capabilitesFunc::parseCapabilityString(longValue).at("vcp").size(), size);
}

TEST(VCPCodeListTest, Cases) {
    struct Case {
        const char* text;
        VCPCodeMap expected;
    };
    const Case cases[] = {
        {"02 04 10", {{"02", {}}, {"04", {}}, {"10", {}}}},
        {"10 14(05 08 0B) 16", {{"10", {}}, {"14", {"05", "08", "0B"}}, {"16", {}}}},
        {"60(11)", {{"60", {"11"}}}},
        {"60()", {{"60", {""}}}},
        // An unclosed group runs to the end and its last value still loses a character.
        {"14(05 08", {{"14", {"05", "0"}}}},
        {"10  12", {{"10", {}}, {"", {}}, {"12", {}}}},
        {"", {{"", {}}}},
        {"14(01) 14(02 03)", {{"14", {"02", "03"}}}},
        {"e0 10", {{"e0", {}}, {"10", {}}}},
        {"10 )", {{"10", {}}, {")", {}}}},
        // A ")" before the first "(" closes nothing: the code gets no values.
        {"AB)(CD", {{"AB)", {}}}},
        {"14(", {{"14", {""}}}},
        {"14( ", {{"14", {"", ""}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capabilitesFunc::parseVCPCodeList(c.text), c.expected) << c.text;
    }
}

}  // namespace
