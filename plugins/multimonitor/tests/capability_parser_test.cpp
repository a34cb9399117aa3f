/*
 * Feeds capability strings to the shell's parsers and compares whole results, malformed input
 * included. The tables cover the F4 group for PIP/PBP modes, the F3 group for KVM and the 60 group
 * for input sources; the hex reader is tested by itself.
 */
#include "shell/capability_parser.h"

#include <gtest/gtest.h>

#include "pippbp/pippbp_tables.h"

namespace lumora::multimonitor {
namespace {

struct CapabilityCase {
    const char* capabilities;
    PIPPBPCapability pip;
    KVMCapability kvm;
};

TEST(CapabilityParser, ModesAndKVMFromTheFirstGroup) {
    // An F4 token is read as hex and stored less one, so 0A becomes mode 9. 00 reports support
    // with no mode, ZZ is skipped, and FE, alone or after 01, leaves the default result. An empty
    // group gives way to the next one, while a filled first group wins. For F3, 1 2 3 leaves the
    // second flag false where 01 02 03 sets it.
    const std::vector<CapabilityCase> cases{
        {"vcp(10 F4(01 02 03))", {true, {0, 1, 2}}, {}},
        {"vcp(F4(00))", {true, {}}, {}},
        {"vcp(F4(FE))", {}, {}},
        {"vcp(F4(01 FE))", {}, {}},
        {"vcp(f4(01))", {}, {}},
        {"vcp(F4(0A))", {true, {9}}, {}},
        {"vcp(F4(ZZ 02))", {true, {1}}, {}},
        {"vcp(F4(01) F4(02))", {true, {0}}, {}},
        {"vcp(F4() F4(03))", {true, {2}}, {}},
        {"vcp(F4(01", {}, {}},
        {"vcp(F3(01 02 03))", {}, {true, true}},
        {"vcp(F3(1 2 3))", {}, {true, false}},
        {"vcp(F3(FE))", {}, {}},
        {"vcp(F3(02  03 ) F4( 02 ))", {true, {1}}, {true, false}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities);
        // Both parsers see each row, so a string with only F4 must also leave the KVM result at
        // its default.
        EXPECT_EQ(parsePIPPBPCapability(c.capabilities), c.pip);
        EXPECT_EQ(parseKVMCapability(c.capabilities), c.kvm);
    }
}

TEST(CapabilityParser, HexTokensTakeASignAndRejectOverflow) {
    EXPECT_EQ(parseHexInteger("0A"), 10);
    EXPECT_EQ(parseHexInteger("+ff"), 255);
    EXPECT_EQ(parseHexInteger("-1"), -1);
    EXPECT_EQ(parseHexInteger("7FFFFFFFFFFFFFFF"), INT64_MAX);
    EXPECT_EQ(parseHexInteger("-8000000000000000"), INT64_MIN);
    // One past INT64_MAX is refused, not wrapped, though the same digits with a minus sign are
    // exactly INT64_MIN.
    EXPECT_EQ(parseHexInteger("8000000000000000"), std::nullopt);
    EXPECT_EQ(parseHexInteger(""), std::nullopt);
    EXPECT_EQ(parseHexInteger("-"), std::nullopt);
    EXPECT_EQ(parseHexInteger("0x10"), std::nullopt);
}

TEST(CapabilityParser, InputSourcesKeepCapabilityOrderAndExactCodes) {
    struct Case {
        std::optional<std::string> capabilities;
        std::vector<std::string> codes;
    };
    // 19 is dropped, lower-case 0f does not match, and a repeated code stays repeated.
    const std::vector<Case> cases{
        {"vcp(60(01 0F 11 19 1A))", {"01", "0F", "11", "1A"}},
        {"vcp(60( 0F  11 ))", {"0F", "11"}},
        {"vcp(60(0f 11))", {"11"}},
        {"vcp(60(11 11))", {"11", "11"}},
        {"vcp(10 12)", {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities.value_or("<none>"));
        const auto list = parseInputSourceList(c.capabilities);
        EXPECT_EQ(list.codes, c.codes);
        // An assertion, because the loop below indexes both lists with the same i.
        ASSERT_EQ(list.sources.size(), list.codes.size());
        for (std::size_t i = 0; i < list.codes.size(); ++i) {
            EXPECT_EQ(inputSourceCodes().at(list.codes[i]), list.sources[i]);
        }
    }
    const auto names = parseInputSourceList("60(01 0F 11 1A)");
    std::vector<std::string> shown;
    for (auto source : names.sources) shown.push_back(inputSourceNames().at(source));
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Analog video(R/G/B) 1", "DisplayPort 1", "HDMI 1", "USB Type-C 1"}));
}

}  // namespace
}  // namespace lumora::multimonitor
