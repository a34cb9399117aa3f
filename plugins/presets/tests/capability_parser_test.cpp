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
        // Codes written without spaces: an even run of hex digits is read two digits at a time, and
        // a value group belongs to the last code of the run.
        {"020410", {{"02", {}}, {"04", {}}, {"10", {}}}},
        {"1214(05 08) 16", {{"12", {}}, {"14", {"05", "08"}}, {"16", {}}}},
        {"DC60(11)", {{"DC", {}}, {"60", {"11"}}}},
        {"e0e6", {{"e0", {}}, {"e6", {}}}},
        // Not such a run: an odd length, a prefix or a non-hex letter stays one code as written.
        {"100 0x10 1G2H", {{"100", {}}, {"0x10", {}}, {"1G2H", {}}}},
        {"101(01)", {{"101", {"01"}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capabilitesFunc::parseVCPCodeList(c.text), c.expected) << c.text;
    }
}

// A monitor's own string that writes its first codes without spaces.
TEST(VCPCodeListTest, AStringWithoutSpacesBetweenCodesAnnouncesItsSettings) {
    const auto entries = capabilitesFunc::parseCapabilityString(
        "(prot(monitor)type(LCD)model(NH27Q)cmds(01 02 03 07 0C E3 F3)"
        "vcp(020405080B0C101214(05 06 08 0B) 16 18 1A 6C 6E 70 86 87 AC AE B6 C6 C8 DC(00 03 05 06) DF 60(11 "
        "12 0F) 62 8D)mccs_ver(2.2))");
    const auto codes = capabilitesFunc::parseVCPCodeList(entries.at("vcp"));
    for (const char* code : {"02", "04", "05", "08", "0B", "0C", "10", "12", "16", "18", "1A", "87", "DF"}) {
        EXPECT_EQ(codes.count(code), 1u) << code;
        EXPECT_TRUE(codes.at(code).empty()) << code;
    }
    EXPECT_EQ(codes.at("14"), (std::vector<std::string>{"05", "06", "08", "0B"}));
    EXPECT_EQ(codes.at("DC"), (std::vector<std::string>{"00", "03", "05", "06"}));
    EXPECT_EQ(codes.at("60"), (std::vector<std::string>{"11", "12", "0F"}));
    EXPECT_EQ(codes.count("020405080B0C101214"), 0u);
    EXPECT_EQ(codes.size(), 27u);
}

// Some monitors write their whole string without a single space: codes, value groups and values run
// together, and every code after the first group must still be found.
TEST(VCPCodeListTest, AStringWithoutAnySpaceAnnouncesEveryCode) {
    const auto entries = capabilitesFunc::parseCapabilityString(
        "(prot(monitor)type(LCD)model(NH27Q)cmds(0102030C)"
        "vcp(020405080B0C101214(0506080B)16181A6C6E7087DC(00030506)DF60(11120F)628D)mccs_ver(2.2))");
    ASSERT_EQ(entries.count("vcp"), 1u);
    const auto codes = capabilitesFunc::parseVCPCodeList(entries.at("vcp"));
    for (const char* code : {"02", "04", "05", "08", "0B", "0C", "10", "12", "16", "18", "1A", "6C", "6E",
                             "70", "87", "DF", "62", "8D"}) {
        ASSERT_EQ(codes.count(code), 1u) << code;
        EXPECT_TRUE(codes.at(code).empty()) << code;
    }
    EXPECT_EQ(codes.at("14"), (std::vector<std::string>{"05", "06", "08", "0B"}));
    EXPECT_EQ(codes.at("DC"), (std::vector<std::string>{"00", "03", "05", "06"}));
    EXPECT_EQ(codes.at("60"), (std::vector<std::string>{"11", "12", "0F"}));
    EXPECT_EQ(codes.size(), 21u);
    // Half-spaced forms of the same: a group closed in mid-token, and values run together.
    EXPECT_EQ(capabilitesFunc::parseVCPCodeList("14(05 08)1618 60(110F)"),
              (VCPCodeMap{{"14", {"05", "08"}}, {"16", {}}, {"18", {}}, {"60", {"11", "0F"}}}));
}

}  // namespace
