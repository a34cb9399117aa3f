// The arrangements planned for GNOME's display configuration, over a table of states and requests, and
// the match of DRM connectors to GNOME's monitors. What Mutter itself refuses is checked on a real
// Mutter in mutter_display_configuration_wayland_test.cpp.
#include "lumora/platform/gnome/mutter_monitors_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumora/platform/edid_facts.h"

using namespace lumora::platform;
using ::testing::HasSubstr;

namespace {

// The id is built in the form the expected configs spell out, such as 1920x1080@60. The refresh
// rate is cut to a whole number there, so two modes differing only in the fraction would share an
// id.
MutterMode mode(int width, int height, bool current, bool preferred = false, double refresh = 60) {
    return {std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(int(refresh)),
            width,
            height,
            refresh,
            1,
            current,
            preferred};
}

// Vendor, product and serial are the same for every connector, so a plan can tell these monitors
// apart only by connector name.
MutterMonitorSpec spec(const std::string& connector) { return {connector, "KVO", "Q27", "0x00000001"}; }

// DP-1 1920x1080 at 0,0 (primary), HDMI-1 1920x1080 (or 1280x1024 only) at 1920,0; optionally a
// third, DP-2, at 3840,0.
MutterState twoSideBySide(bool hdmiFullHd = true, bool third = false) {
    MutterState state;
    // In the physical layout a screen takes up its mode's pixels whatever its scale, so the
    // positions below are plain sums of widths.
    state.layoutMode = MutterLayoutMode::physical;
    // HDMI-1 runs its full size at 50 Hz and DP-1 at 60, so their mode ids differ. A plan that
    // gave one monitor the other's mode id would show up in the comparison.
    state.monitors = {{spec("DP-1"), {mode(1920, 1080, true, true)}, false, "KVO 27\""},
                      {spec("HDMI-1"),
                       hdmiFullHd ? std::vector<MutterMode>{mode(1920, 1080, true, true, 50), mode(1280, 1024, false)}
                                  : std::vector<MutterMode>{mode(1280, 1024, true, true)},
                       false,
                       ""}};
    state.logicalMonitors = {{0, 0, 1, 0, true, {spec("DP-1")}}, {1920, 0, 1, 0, false, {spec("HDMI-1")}}};
    // DP-2 starts at 1920 + 1920 = 3840 and touches only HDMI-1. This needs the full-size HDMI-1:
    // with 1280x1024 it would end at 3200 and leave a gap.
    if (third) {
        state.monitors.push_back({spec("DP-2"), {mode(1920, 1080, true, true)}, false, ""});
        state.logicalMonitors.push_back({3840, 0, 1, 0, false, {spec("DP-2")}});
    }
    return state;
}

MutterState mirrored() {
    MutterState state = twoSideBySide();
    // HDMI-1 shows 1920x1080 for the mirror's sake but prefers 1280x1024. The two differ so that
    // the unmirror case can tell a return to the preferred mode from keeping the current one.
    state.monitors[1].modes = {mode(1920, 1080, true, false), mode(1280, 1024, false, true)};
    state.logicalMonitors = {{0, 0, 1, 0, true, {spec("DP-1"), spec("HDMI-1")}}};
    return state;
}

using Config = MutterLogicalMonitorConfig;

struct PlanCase {
    const char* name;
    MutterState state;
    // Three parts in this order: mirroring, as a connector with its source or nullopt to stop
    // mirroring; transforms by connector; and new origins by connector. What a request leaves out
    // keeps its present value unless it has to move along.
    MutterRequest request;
    MutterMonitorsConfig expected;  // empty: refused
    // Matched as a part of the reason. Left empty it would match any reason, so a refused case
    // should give its text.
    const char* refusal = "";
};

class MutterPlan : public ::testing::TestWithParam<PlanCase> {};

// The plan returns either a config or a reason, and the row's expected list decides which one must
// come back. Order counts, since entries are compared by index: swapped screens keep their places
// in the list and only their origins change.
TEST_P(MutterPlan, GivesTheLogicalMonitorsOrTheReason) {
    const auto& c = GetParam();
    const auto planned = planMonitorsConfig(c.state, c.request);
    if (c.expected.empty()) {
        ASSERT_TRUE(std::holds_alternative<std::string>(planned)) << "planned what Mutter refuses";
        EXPECT_THAT(std::get<std::string>(planned), HasSubstr(c.refusal));
        return;
    }
    // The reason is read only when the assertion fails, which is when the variant holds it.
    ASSERT_TRUE(std::holds_alternative<MutterMonitorsConfig>(planned)) << std::get<std::string>(planned);
    const auto& config = std::get<MutterMonitorsConfig>(planned);
    // Must stop the test on a mismatch, because the loop indexes expected with the planned
    // config's size.
    ASSERT_EQ(config.size(), c.expected.size());
    for (std::size_t i = 0; i < config.size(); ++i) {
        EXPECT_EQ(config[i], c.expected[i]) << "logical monitor " << i << " at " << config[i].x << ","
                                            << config[i].y << " transform " << config[i].transform;
    }
}

// Turning DP-1 makes it 1080 wide, so HDMI-1 moves to 1080 and DP-2 to 1080 + 1920 = 3000. HDMI-1
// asked to x -400 shifts everything right by 400, since the arrangement must start at 0,0: DP-1
// lands at 400 and HDMI-1 at 0. Mirroring the middle screen of three leaves DP-1 ending at 1920
// and DP-2 starting at 3840, which is refused. A mirror group lists its source first, and
// unmirroring that first one changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Requests, MutterPlan,
    ::testing::Values(
        PlanCase{"Unmirror", mirrored(), {{{"HDMI-1", std::nullopt}}, {}, {}},
                 {Config{0, 0, 1, 0, true, {{"DP-1", "1920x1080@60"}}},
                  Config{1920, 0, 1, 0, false, {{"HDMI-1", "1280x1024@60"}}}}},
        PlanCase{"UnmirrorTheFirstOfTheGroupKeepsItAll", mirrored(), {{{"DP-1", std::nullopt}}, {}, {}},
                 {Config{0, 0, 1, 0, true, {{"DP-1", "1920x1080@60"}, {"HDMI-1", "1920x1080@60"}}}}},
        PlanCase{"UnmirrorOnItsOwnAlreadyChangesNothing", twoSideBySide(), {{{"HDMI-1", std::nullopt}}, {}, {}},
                 currentMonitorsConfig(twoSideBySide())},
        PlanCase{"MirrorTakesTheSourcesSizeInItsOwnMode", twoSideBySide(), {{{"HDMI-1", "DP-1"}}, {}, {}},
                 {Config{0, 0, 1, 0, true, {{"DP-1", "1920x1080@60"}, {"HDMI-1", "1920x1080@50"}}}}},
        PlanCase{"MirrorOfThePrimaryPassesItsRoleOn", twoSideBySide(), {{{"DP-1", "HDMI-1"}}, {}, {}},
                 {Config{0, 0, 1, 0, true, {{"HDMI-1", "1920x1080@50"}, {"DP-1", "1920x1080@60"}}}}},
        PlanCase{"MirrorWithoutAModeOfTheSourcesSize", twoSideBySide(false), {{{"HDMI-1", "DP-1"}}, {}, {}},
                 {},
                 "HDMI-1 has no 1920x1080 mode to mirror DP-1 (monitor modes in logical monitor conflict)"},
        PlanCase{"MirrorOfTheMiddleLeavesAGap", twoSideBySide(true, true), {{{"HDMI-1", "DP-1"}}, {}, {}},
                 {},
                 "would touch no other screen (logical monitors not adjacent)"},
        PlanCase{"TransformOneTurnsTheRightOne", twoSideBySide(), {{}, {{"HDMI-1", 1}}, {}},
                 {Config{0, 0, 1, 0, true, {{"DP-1", "1920x1080@60"}}},
                  Config{1920, 0, 1, 1, false, {{"HDMI-1", "1920x1080@50"}}}}},
        PlanCase{"TransformOneOfTheLeftOneMovesItsNeighbour", twoSideBySide(true, true), {{}, {{"DP-1", 1}}, {}},
                 {Config{0, 0, 1, 1, true, {{"DP-1", "1920x1080@60"}}},
                  Config{1080, 0, 1, 0, false, {{"HDMI-1", "1920x1080@50"}}},
                  Config{3000, 0, 1, 0, false, {{"DP-2", "1920x1080@60"}}}}},
        PlanCase{"TransformSixFlipsInPlace", twoSideBySide(), {{}, {{"DP-1", 6}}, {}},
                 {Config{0, 0, 1, 6, true, {{"DP-1", "1920x1080@60"}}},
                  Config{1920, 0, 1, 0, false, {{"HDMI-1", "1920x1080@50"}}}}},
        PlanCase{"NoSuchTransform", twoSideBySide(), {{}, {{"DP-1", 8}}, {}}, {}, "8 is no transform"},
        PlanCase{"SwappedPositions", twoSideBySide(), {{}, {}, {{"DP-1", {1920, 0}}, {"HDMI-1", {0, 0}}}},
                 {Config{1920, 0, 1, 0, true, {{"DP-1", "1920x1080@60"}}},
                  Config{0, 0, 1, 0, false, {{"HDMI-1", "1920x1080@50"}}}}},
        PlanCase{"BelowAndMovedToTheOrigin", twoSideBySide(), {{}, {}, {{"HDMI-1", {-400, 1080}}}},
                 {Config{400, 0, 1, 0, true, {{"DP-1", "1920x1080@60"}}},
                  Config{0, 1080, 1, 0, false, {{"HDMI-1", "1920x1080@50"}}}}},
        PlanCase{"AGap", twoSideBySide(), {{}, {}, {{"HDMI-1", {2000, 0}}}}, {},
                 "DP-1 would touch no other screen (logical monitors not adjacent)"},
        PlanCase{"AnOverlap", twoSideBySide(), {{}, {}, {{"HDMI-1", {1000, 0}}}}, {},
                 "HDMI-1 and DP-1 would overlap"},
        PlanCase{"AMonitorNotConnected", twoSideBySide(), {{{"DP-9", std::nullopt}}, {}, {}}, {},
                 "DP-9 is not connected"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MutterLogicalMonitors, AreMeasuredTurnedAndScaledWhereTheLayoutIsLogical) {
    // Scale 2 halves 3840x2160 to 1920x1080 in the logical layout. The odd transforms, here 3 and
    // 5, swap width and height, and the physical layout ignores the scale.
    EXPECT_EQ(logicalMonitorSize(3840, 2160, 2, 0, MutterLayoutMode::logical), std::make_pair(1920, 1080));
    EXPECT_EQ(logicalMonitorSize(3840, 2160, 2, 3, MutterLayoutMode::logical), std::make_pair(1080, 1920));
    EXPECT_EQ(logicalMonitorSize(3840, 2160, 2, 5, MutterLayoutMode::physical), std::make_pair(2160, 3840));
    // Transforms 4 to 7 are the flipped ones and the rest is quarter turns: 6 is 4 + 2, so 180
    // degrees. Turning it to 90 keeps the 4 and gives 4 + 1 = 5.
    EXPECT_EQ(degreesOfTransform(6), 180);
    EXPECT_EQ(transformTurnedTo(6, 90), 5u) << "the flip stays";
    EXPECT_EQ(transformTurnedTo(0, 270), 3u);
    // Only multiples of 90 have a transform.
    EXPECT_EQ(transformTurnedTo(0, 45), std::nullopt);
}

// The DRM connector's EDID, and what GNOME names a monitor with it.
std::vector<std::uint8_t> edid(const std::string& name, std::uint16_t product, std::uint32_t serial,
                               const std::string& serialText = {}) {
    // With an empty name and no serialText, the monitor is expected to be known by its product
    // code and serial number instead.
    EdidFacts facts;
    facts.pnpId = "KVO";
    facts.name = name;
    facts.productId = product;
    facts.serialNumber = serial;
    facts.serialText = serialText;
    return makeEdid(facts);
}

struct MatchCase {
    const char* name;
    std::vector<ConnectorIdentity> connectors;
    std::vector<MutterMonitorSpec> monitors;
    // One entry for each connector, in order: the index of its monitor in monitors, or nullopt
    // where none fits.
    std::vector<std::optional<std::size_t>> expected;
};

class MutterConnectorMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MutterConnectorMatch, ByEdidFirstThenByName) {
    const auto& c = GetParam();
    MutterState state;
    for (std::size_t i = 0; i < c.monitors.size(); ++i) {
        // Every monitor gets the same mode, so size cannot settle a match and only EDID and name
        // are left to decide.
        state.monitors.push_back({c.monitors[i], {mode(1920, 1080, true)}, false, ""});
        // The monitors stand side by side without overlap, 1920 apart, and the first is the
        // primary.
        state.logicalMonitors.push_back({int(i) * 1920, 0, 1, 0, i == 0, {c.monitors[i]}});
    }
    EXPECT_EQ(matchConnectorsToScreens(c.connectors, arrangedScreensOf(state)), c.expected);
}

const auto kQ27 = edid("KVO Q27", 0x2701, 0, "SN-4411");
// No name or serial text, so the matching spec holds hexadecimal: 0x1234, and 0xBEEF padded to
// eight lower-case digits as 0x0000beef.
const auto kUnnamed = edid("", 0x1234, 0xBEEF);

// The first case offers a monitor with the connector's own name, yet index 1 is expected, because
// the EDID fits DP-2 and outranks the name. For the twins the EDID fits both monitors, so the name
// decides: card0-DP-2 takes index 1 and card0-DP-1 index 0. Names are compared without the card
// prefix, and HDMI-A-1 may also appear as HDMI-1.
INSTANTIATE_TEST_SUITE_P(
    Connectors, MutterConnectorMatch,
    ::testing::Values(
        MatchCase{"NameAndSerialDescriptorsBeforeTheConnectorName",
                  {{"card0-DP-1", kQ27}},
                  {{"DP-1", "KVO", "Other", "0x00000000"}, {"DP-2", "KVO", "KVO Q27", "SN-4411"}},
                  {1}},
        MatchCase{"ProductCodeAndSerialNumberInHexWithoutDescriptors",
                  {{"card1-HDMI-A-2", kUnnamed}},
                  {{"HDMI-1", "KVO", "0x1234", "0x0000beef"}},
                  {0}},
        MatchCase{"ConnectorNameWithoutTheCard", {{"card0-DP-1", {}}}, {{"DP-1", "", "", ""}}, {0}},
        MatchCase{"HdmiAsTheKernelNamesIt", {{"card0-HDMI-A-1", {}}}, {{"HDMI-A-1", "", "", ""}}, {0}},
        MatchCase{"HdmiShortened", {{"card0-HDMI-A-1", {}}}, {{"DP-3", "", "", ""}, {"HDMI-1", "", "", ""}}, {1}},
        MatchCase{"TwinsWithoutSerialsToldApartByName",
                  {{"card0-DP-2", kUnnamed}, {"card0-DP-1", kUnnamed}},
                  {{"DP-1", "KVO", "0x1234", "0x0000beef"}, {"DP-2", "KVO", "0x1234", "0x0000beef"}},
                  {1, 0}},
        MatchCase{"NotShownByTheDesktop", {{"card0-eDP-1", kQ27}}, {{"Meta-0", "MetaVendor", "x", "0x00"}},
                  {std::nullopt}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
