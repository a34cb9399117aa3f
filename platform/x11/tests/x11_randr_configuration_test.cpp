// Mirroring and rotation through RandR, against a fake of the RandR requests: Xvfb offers one output
// and no rotation, so the arrangements are planned here and the real requests are tested on Xorg's
// dummy driver (x11_randr_configuration_desktop_test.cpp).
#include "lumora/platform/x11/x11_randr_configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/randr.h>

#include "lumora/platform/edid_facts.h"

using namespace lumora::platform;
using ::testing::HasSubstr;

namespace {

// Output, CRTC and mode ids are drawn from separate ranges, so a mix-up between them shows in a
// failing test. None is 0, because 0 stands for "no CRTC" in an output and "no mode" in a CRTC
// that is off.
constexpr std::uint32_t kDp = 10, kHdmi = 11;
constexpr std::uint32_t kCrtcA = 100, kCrtcB = 101, kCrtcIdle = 102;
// Modes 1 and 3 are both 1920x1080 under different ids, which lets a test tell a match by id from
// a match by size.
constexpr std::uint32_t kFullHd = 1, kSxga = 2, kFullHdOther = 3;

// The server's state, changed by what is applied as the server would.
class FakeRandr final : public RandrCalls {
public:
    // Keeps a reference to the fixture's state, so a test can edit that state between calls and
    // the next read() returns a copy of the edited one.
    explicit FakeRandr(RandrState& state) : state_(state) {}
    std::optional<RandrState> read() override { return state_; }
    // An empty string means success. A set refusal is returned before anything is touched, yet the
    // attempt is still counted.
    std::string apply(const RandrState&, const RandrPlan& plan) override {
        ++applied;
        if (!refusal.empty()) return refusal;
        // Only CRTCs named in the plan change; the rest keep their place, mode and outputs.
        for (const auto& setting : plan.crtcs) {
            for (auto& crtc : state_.crtcs) {
                if (crtc.id != setting.crtc) continue;
                crtc.x = setting.x;
                crtc.y = setting.y;
                crtc.mode = setting.mode;
                crtc.rotation = setting.rotation;
                crtc.outputs = setting.outputs;
            }
        }
        // The outputs' links are rebuilt once all CRTCs are set, since an output may have moved
        // from one to another. An output that no CRTC with a mode lists ends at 0.
        for (auto& output : state_.outputs) {
            output.crtc = 0;
            for (const auto& crtc : state_.crtcs) {
                if (crtc.mode && std::count(crtc.outputs.begin(), crtc.outputs.end(), output.id))
                    output.crtc = crtc.id;
            }
        }
        state_.width = plan.width;
        state_.height = plan.height;
        return {};
    }
    int applied = 0;
    std::string refusal;

private:
    RandrState& state_;
};

// The fixture's state plays the server: the configuration reads and changes it through the fake,
// and the tests check the result there. Each test starts with DP-1 at 0,0 and HDMI-1 to its right,
// plus one idle CRTC.
class RandrConfiguration : public ::testing::Test {
protected:
    void SetUp() override {
        state.modes = {{kFullHd, {kFullHd, 1920, 1080}},
                       {kSxga, {kSxga, 1280, 1024}},
                       {kFullHdOther, {kFullHdOther, 1920, 1080}}};
        state.outputs = {
            {kDp, "DP-1", true, dpEdid, kCrtcA, {kCrtcA, kCrtcB, kCrtcIdle}, {kFullHd}, 1},
            {kHdmi, "HDMI-1", true, {}, kCrtcB, {kCrtcA, kCrtcB, kCrtcIdle}, {kSxga, kFullHd}, 1}};
        // The 0xF offers all four rotations (bits 1, 2, 4 and 8), and the 1 before it is the
        // unrotated one in force. The screen below is 1920 + 1280 = 3200 wide and as high as the
        // taller picture, 1080.
        state.crtcs = {{kCrtcA, 0, 0, 1920, 1080, kFullHd, 1, 0xF, {kDp}},
                       {kCrtcB, 1920, 0, 1280, 1024, kSxga, 1, 0xF, {kHdmi}},
                       {kCrtcIdle, 0, 0, 0, 0, 0, 1, 0xF, {}}};
        state.width = 3200;
        state.height = 1080;
        state.maxWidth = 8192;
        state.maxHeight = 8192;
        state.primaryOutput = kDp;
        auto calls = std::make_unique<FakeRandr>(state);
        // The raw pointer is taken before ownership moves into the configuration; it is valid only
        // while the configuration lives.
        fake = calls.get();
        configuration = std::make_unique<X11DisplayConfiguration>(
            std::move(calls),
            [this] {
                // Only DP-1 has a connector with the same EDID, so it becomes display 71. HDMI-1
                // has no EDID to match.
                return std::vector<std::pair<ConnectorIdentity, std::uint32_t>>{{{"card0-DP-1", dpEdid}, 71}};
            },
            [this](const std::string& line) { log.push_back(line); });
        const auto active = configuration->activeDisplays(32);
        // HDMI-1's number is computed by the configuration, so it is read back here, relying on
        // the displays being listed in the order of the outputs.
        hdmi = active.value().back();
    }

    const RandrCrtc& crtc(std::uint32_t id) const { return *state.crtc(id); }
    // Puts all the mirrors into one transaction and returns whether it was completed. A display
    // paired with nullopt is taken out of mirroring.
    bool change(std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> mirrors,
                bool permanent = true) {
        auto begun = configuration->begin();
        for (const auto& [display, source] : mirrors) begun->setMirror(display, source);
        return begun->complete(permanent);
    }
    bool unmirrorAll() {
        std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> all;
        const auto active = configuration->activeDisplays(32);
        for (const auto display : active.value()) all.emplace_back(display, std::nullopt);
        return change(all);
    }

    const std::vector<std::uint8_t> dpEdid = makeEdid([] {
        EdidFacts facts;
        facts.pnpId = "KVO";
        facts.name = "KVO Q27";
        return facts;
    }());
    // Declared before the configuration, so it is destroyed after the fake that refers to it.
    RandrState state;
    FakeRandr* fake = nullptr;
    std::vector<std::string> log;
    std::unique_ptr<X11DisplayConfiguration> configuration;
    std::uint32_t hdmi = 0;
};

TEST_F(RandrConfiguration, DisplaysAreNumberedByTheirConnectorElseByTheOutputName) {
    const auto active = configuration->activeDisplays(32);
    ASSERT_TRUE(active);
    ASSERT_EQ(active->size(), 2u);
    EXPECT_EQ(active->front(), 71u) << "DP-1 carries the connector's EDID";
    EXPECT_NE(hdmi & 0x80000000u, 0u) << "HDMI-1 matches no connector";
    // The argument caps the list: two displays are active, and a limit of 1 returns one.
    EXPECT_EQ(configuration->activeDisplays(1)->size(), 1u);
}

TEST_F(RandrConfiguration, AMirrorTakesItsSourcesPlaceAndModeAndUnmirroringPutsItBeside) {
    ASSERT_TRUE(change({{hdmi, 71}}));
    EXPECT_EQ(crtc(kCrtcB).x, 0);
    EXPECT_EQ(crtc(kCrtcB).mode, kFullHd) << "the source's mode, which HDMI-1 has too";
    EXPECT_EQ(state.width, 1920);

    ASSERT_TRUE(unmirrorAll());
    EXPECT_EQ(crtc(kCrtcA).x, 0) << "the primary output keeps its place";
    EXPECT_EQ(crtc(kCrtcB).x, 1920);
    EXPECT_EQ(crtc(kCrtcB).mode, kSxga) << "its own preferred mode again";
    EXPECT_EQ(state.width, 3200);

    // The count is compared because the state alone could not show a needless request that sets
    // the same values again.
    const int applied = fake->applied;
    ASSERT_TRUE(unmirrorAll());
    EXPECT_EQ(fake->applied, applied) << "nothing mirrored: nothing changed";
}

TEST_F(RandrConfiguration, AMirrorWithoutTheSourcesModeTakesOneOfItsOwnOfThatSize) {
    // The source shows mode 1, which HDMI-1 now lacks; mode 3 is the one in its list that is also
    // 1920x1080.
    state.outputs[1].modes = {kSxga, kFullHdOther};
    ASSERT_TRUE(change({{hdmi, 71}}));
    EXPECT_EQ(crtc(kCrtcB).mode, kFullHdOther);
}

TEST_F(RandrConfiguration, AnOutputSharingItsSourcesCrtcGetsAnIdleOneOfItsOwn) {
    // One CRTC feeding both outputs must be written in three places that agree: the CRTC's output
    // list, the emptied second CRTC and the output's link.
    state.crtcs[0].outputs = {kDp, kHdmi};
    state.crtcs[1] = {kCrtcB, 0, 0, 0, 0, 0, 1, 0xF, {}};
    state.outputs[1].crtc = kCrtcA;
    ASSERT_TRUE(unmirrorAll());
    EXPECT_EQ(crtc(kCrtcA).outputs, (std::vector<std::uint32_t>{kDp}));
    // Two CRTCs are idle at this point and either is a right answer, so the test looks at
    // whichever was taken.
    const RandrCrtc& own = crtc(kCrtcB).outputs.empty() ? crtc(kCrtcIdle) : crtc(kCrtcB);
    EXPECT_EQ(own.outputs, (std::vector<std::uint32_t>{kHdmi}));
    EXPECT_EQ(own.x, 1920);
}

TEST_F(RandrConfiguration, ARefusedChangeFailsWithTheServersReasonInTheLog) {
    fake->refusal = "the X server refused it: BadMatch";
    EXPECT_FALSE(change({{hdmi, 71}}));
    EXPECT_THAT(log.back(), HasSubstr("mirroring refused: the X server refused it: BadMatch"));
    fake->refusal.clear();
    EXPECT_FALSE(change({{12345, 71}}));
    EXPECT_THAT(log.back(), HasSubstr("no RandR output shows display 12345"));
    // A mirrored screen is 1920 wide and fits into 2000; side by side it needs 3200, so only the
    // unmirroring is refused.
    state.maxWidth = 2000;
    ASSERT_TRUE(change({{hdmi, 71}}));
    EXPECT_FALSE(unmirrorAll());
    EXPECT_THAT(log.back(), HasSubstr("larger than the server's largest 2000x8192"));
}

TEST_F(RandrConfiguration, AChangeNotForGoodIsUndoneAtTheEnd) {
    ASSERT_TRUE(change({{hdmi, 71}}, false));
    EXPECT_EQ(crtc(kCrtcB).x, 0);
    configuration->undoChangesForThisRun();
    EXPECT_EQ(crtc(kCrtcB).x, 1920);
    EXPECT_EQ(crtc(kCrtcB).mode, kSxga);
    EXPECT_EQ(state.width, 3200);

    // The undo above has put the outputs side by side again, so this is a fresh mirroring, and
    // being permanent it leaves nothing to undo.
    ASSERT_TRUE(change({{hdmi, 71}}, true));
    configuration->undoChangesForThisRun();
    EXPECT_EQ(crtc(kCrtcB).x, 0) << "a change for good stays";
}

TEST_F(RandrConfiguration, RotationTurnsTheCrtcWhereItOffersItAndThereIsNoHdr) {
    auto panels = configuration->displays();
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].displayID, 71u);
    EXPECT_FALSE(panels[0].hasHDRModes);
    EXPECT_TRUE(panels[0].canChangeOrientation);

    configuration->setOrientation(71, 90, OrientationRequest::chosenByUser);
    EXPECT_EQ(crtc(kCrtcA).rotation, XCB_RANDR_ROTATION_ROTATE_90);
    EXPECT_EQ(configuration->rotation(71), 90);
    // Turned by 90 degrees, 1920x1080 becomes 1080x1920, so the height is the larger of 1920 and
    // 1024.
    EXPECT_EQ(state.height, 1920) << "the screen grows to the turned picture";

    // With only bit 1 left, this CRTC offers no turning. setOrientation's result is not checked
    // here; the refusal shows in the log and in the unchanged rotation.
    state.crtcs[1].rotations = 1;
    EXPECT_FALSE(configuration->displays()[1].canChangeOrientation);
    configuration->setOrientation(hdmi, 180, OrientationRequest::followingMonitor);
    EXPECT_THAT(log.back(), HasSubstr("offers no rotation of 180 degrees"));
    EXPECT_EQ(crtc(kCrtcB).rotation, 1);
}

}  // namespace

TEST_F(RandrConfiguration, OutputsAreListedAndPlacedWhereRandrCanAndToldWhereItCannot) {
    const auto listed = configuration->placedOutputs();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].displayID, 71u);
    EXPECT_EQ((*listed)[0].name, "DP-1");
    EXPECT_TRUE((*listed)[0].primary);
    EXPECT_EQ((*listed)[1].bounds, (DisplayBounds{1920, 0, 1280, 1024}));

    // HDMI-1 to the left of DP-1: RandR's screen begins at (0,0), so the whole arrangement moves right.
    EXPECT_EQ(configuration->place({{hdmi, {-1280, 0}}}), "");
    // HDMI-1 was asked to -1280, so 1280 is added to both: it lands at 0 and DP-1, which was not
    // named, at 1280.
    EXPECT_EQ(crtc(kCrtcB).x, 0);
    EXPECT_EQ(crtc(kCrtcA).x, 1280);
    EXPECT_EQ(crtc(kCrtcA).mode, kFullHd) << "modes are kept";
    EXPECT_EQ(state.width, 3200);
    EXPECT_EQ(configuration->place({{hdmi, {1920, 56}}, {71, {0, 0}}}), "");
    EXPECT_EQ(crtc(kCrtcB).y, 56);
    // 56 + 1024 is exactly 1080, so the lower place does not make the screen higher.
    EXPECT_EQ(state.height, 1080);

    struct Refusal {
        std::map<std::uint32_t, std::pair<int, int>> origins;
        const char* why;
    };
    // 9000 fits a coordinate but 9000 + 1280 passes the 8192 limit; 40000 does not fit RandR's
    // signed 16-bit coordinates, whose largest is 32767, and gets its own message.
    const Refusal refusals[] = {
        {{{12345, {0, 0}}}, "no RandR output shows display 12345"},
        {{{hdmi, {9000, 0}}}, "larger than the server's largest 8192x8192"},
        {{{hdmi, {40000, 0}}}, "beyond RandR's coordinates"},
    };
    for (const auto& refusal : refusals) {
        EXPECT_THAT(configuration->place(refusal.origins), HasSubstr(refusal.why));
    }
    fake->refusal = "the X server refused it: BadMatch";
    EXPECT_EQ(configuration->place({{hdmi, {1920, 0}}}), "the X server refused it: BadMatch");
    fake->refusal.clear();
    // Two outputs on one CRTC have a single place between them, so one cannot be placed without
    // moving the other, and the request is refused.
    state.crtcs[0].outputs = {kDp, kHdmi};
    state.crtcs[1] = {kCrtcB, 0, 0, 0, 0, 0, 1, 0xF, {}};
    state.outputs[1].crtc = kCrtcA;
    EXPECT_THAT(configuration->place({{hdmi, {1920, 0}}}), HasSubstr("shares its picture with another output"));
}
