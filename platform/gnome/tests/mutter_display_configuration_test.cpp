// GNOME's monitors through a fake of its display configuration's requests: numbering, which method a
// change takes, and what a refusal, a desktop that allows no changes and a put-back tell. The real
// D-Bus requests run against Mutter itself under the label "wayland".
#include "lumora/platform/gnome/mutter_display_configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "lumora/platform/edid_facts.h"
#include "lumora/platform/sim/manual_queue.h"

using namespace lumora::platform;
using ::testing::HasSubstr;

namespace {

// Mutter's state, changed by what is applied as Mutter would.
class FakeMutter final : public MutterCalls {
public:
    // An empty optional stands for a desktop that does not answer. Each call copies the state as
    // it is now, so a test can edit fake->state directly and the next read sees it.
    std::optional<MutterState> read() override {
        if (silent) return std::nullopt;
        return state;
    }
    std::string apply(std::uint32_t serial, MutterMethod method, const MutterMonitorsConfig& config) override {
        // Recorded before either refusal below, so methods counts every attempt that reached the
        // desktop, refused ones too. Tests that expect nothing to be asked compare its size.
        methods.push_back(method);
        if (!refusal.empty()) return refusal;
        // The serial ties a change to the state it was planned from. apply leaves the serial as it
        // is, so several changes in a row pass with the 7 from SetUp.
        if (serial != state.serial) return "The requested configuration is based on stale information";
        // A config describes the whole arrangement, not a difference. A monitor left out of it
        // ends up in no logical monitor.
        state.logicalMonitors.clear();
        for (const auto& logical : config) {
            MutterLogicalMonitor entry{logical.x, logical.y, logical.scale, logical.transform, logical.primary, {}};
            for (const auto& assigned : logical.monitors) {
                auto* monitor = find(assigned.connector);
                // Exactly the assigned mode becomes current and the others lose the mark, so a
                // later read shows the size the monitor was given.
                for (auto& mode : monitor->modes) mode.current = mode.id == assigned.modeId;
                entry.monitors.push_back(monitor->spec);
            }
            state.logicalMonitors.push_back(entry);
        }
        return {};
    }
    // Only stored: apply does not call it, so a test sends the change signal itself with
    // fake->changed() and decides when it arrives.
    void setChangeCallback(std::function<void()> callback) override { changed = std::move(callback); }

    MutterMonitor* find(const std::string& connector) {
        for (auto& monitor : state.monitors) {
            if (monitor.spec.connector == connector) return &monitor;
        }
        return nullptr;
    }
    std::uint32_t transformOf(const std::string& connector) const {
        const auto* logical = state.logicalMonitorOf(connector);
        // 99 lies outside the transforms 0 to 7, so a monitor missing from the arrangement fails a
        // comparison instead of passing as unturned.
        return logical ? logical->transform : 99;
    }

    MutterState state;
    std::vector<MutterMethod> methods;
    // When not empty, apply answers with this text and leaves the state untouched.
    std::string refusal;
    // Affects read only; apply would still answer.
    bool silent = false;
    std::function<void()> changed;
};

// Two monitors side by side, DP-1 known to the registry as 71 and HDMI-1 unknown to it. Work and
// outcomes wait in hand-run queues, so nothing queued happens until settle() runs.
class MutterDisplaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        const MutterMode fullHd{"1920x1080@60", 1920, 1080, 60, 1, true, true};
        fake->state.serial = 7;
        fake->state.layoutMode = MutterLayoutMode::physical;
        // DP-1 carries the vendor, name and serial that the EDID below is made from. HDMI-1
        // carries values no connector offers, so it stays unmatched.
        fake->state.monitors = {{{"DP-1", "KVO", "KVO Q27", "SN-1"}, {fullHd}, false, ""},
                                {{"HDMI-1", "MetaVendor", "0x0000", "0x00000000"}, {fullHd}, false, ""}};
        fake->state.logicalMonitors = {{0, 0, 1, 0, true, {fake->state.monitors[0].spec}},
                                       {1920, 0, 1, 0, false, {fake->state.monitors[1].spec}}};
        EdidFacts facts;
        facts.pnpId = "KVO";
        facts.name = "KVO Q27";
        facts.serialText = "SN-1";
        const auto edid = makeEdid(facts);
        // No settle() runs between here and the first activeDisplays, so the monitors must be
        // known without the worker having run.
        displays = MutterDisplays::open(
            fake,
            [edid] {
                // The registry's connector for DP-1 is on another port name: the EDID decides.
                return std::vector<std::pair<ConnectorIdentity, std::uint32_t>>{{{"card0-DP-3", edid}, 71}};
            },
            [this](const std::string& line) { log.push_back(line); }, worker);
        ASSERT_TRUE(displays);
        displays->setOrientationOutcomes(outcomesQueue,
                                         [this](const OrientationOutcome& outcome) { outcomes.push_back(outcome); });
        // The number of HDMI-1 is not from the registry, so it is read back here, as the second
        // entry after 71, rather than written into the tests.
        hdmi = displays->activeDisplays(8).value().at(1);
    }
    void TearDown() override { displays->shutDown(); }

    // The worker's and the outcome queue's work, as the program's threads would run it.
    void settle() {
        // Work on one queue can post to the other, as a finished rotation posts its outcome, so
        // both run again until a round finds nothing in either. The sum runs both queues each
        // round; a logical "or" could skip the second.
        while (worker->runUntilIdle() + outcomesQueue->runUntilIdle() > 0) {
        }
    }
    // setOrientation leaves its work on the worker, unlike place, which returns its reason
    // directly. Settling here lets a test check the state and the outcome right after the call.
    void turn(std::uint32_t display, int degrees, OrientationRequest request) {
        displays->setOrientation(display, degrees, request);
        settle();
    }

    // Shared with displays, so what a test changes here is what the code under test reads next.
    std::shared_ptr<FakeMutter> fake = std::make_shared<FakeMutter>();
    std::shared_ptr<ManualQueue> worker = std::make_shared<ManualQueue>();
    std::shared_ptr<ManualQueue> outcomesQueue = std::make_shared<ManualQueue>();
    std::shared_ptr<MutterDisplays> displays;
    std::vector<std::string> log;
    std::vector<OrientationOutcome> outcomes;
    std::uint32_t hdmi = 0;
};

TEST_F(MutterDisplaysTest, NumbersMonitorsByTheRegistrysConnectorsAndPlacesThem) {
    EXPECT_EQ(displays->activeDisplays(8), (std::vector<std::uint32_t>{71, hdmi}));
    EXPECT_NE(hdmi & 0x80000000u, 0u) << "HDMI-1 matches no connector";
    const auto screens = displays->screens().value();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[1].name, "HDMI-1");
    EXPECT_EQ(screens[1].bounds.x, 1920);
    const auto panels = displays->displays();
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].displayID, 71u);
    EXPECT_TRUE(panels[0].canChangeOrientation);
    EXPECT_FALSE(panels[0].hasHDRModes);
}

// A connector without EDID under a name no monitor has: the one monitor left that shows its mode's size.
TEST_F(MutterDisplaysTest, AConnectorWithoutEdidNamedUnlikeAnyMonitorTakesTheOneLeftOfItsSize) {
    EdidFacts facts;
    facts.pnpId = "KVO";
    facts.name = "KVO Q27";
    facts.serialText = "SN-1";
    const auto bySize = MutterDisplays::open(
        fake,
        [edid = makeEdid(facts)] {
            // DP-3 claims DP-1 by its EDID first. That leaves HDMI-1 as the one monitor showing
            // 1920x1080, so DP-7 takes it and its number is 72. Without the first claim two
            // monitors would fit the size.
            return std::vector<std::pair<ConnectorIdentity, std::uint32_t>>{
                {{"card0-DP-3", edid}, 71}, {{"card0-DP-7", {}, {{1920, 1080}}}, 72}};
        },
        [](const std::string&) {}, worker);
    ASSERT_TRUE(bySize);
    EXPECT_EQ(bySize->activeDisplays(8), (std::vector<std::uint32_t>{71, 72}));
    // TearDown shuts down only the fixture's own displays.
    bySize->shutDown();
}

TEST_F(MutterDisplaysTest, ThePlacementOfScreensIsForTheSessionAndEachRefusalSaysWhy) {
    // Swapped by their registry numbers, for the session: GNOME asks nothing.
    EXPECT_EQ(displays->place({{hdmi, {0, 0}}, {71, {1920, 0}}}), "");
    EXPECT_EQ(fake->methods, (std::vector<MutterMethod>{MutterMethod::temporary}));
    EXPECT_EQ(fake->state.logicalMonitorOf("DP-1")->x, 1920);
    EXPECT_EQ(fake->state.logicalMonitorOf("HDMI-1")->x, 0);
    const auto placed = displays->placedScreens().value();
    ASSERT_EQ(placed.size(), 2u);
    for (const auto& [display, screen, primary] : placed) {
        EXPECT_EQ(screen.bounds.x, display == hdmi ? 0 : 1920) << screen.name;
        EXPECT_EQ(primary, display != hdmi) << screen.name << ": the primary stays where it was";
    }
    // DP-1 stands at 1920,0 since the swap, and a display not named in the request keeps its
    // place, so the plan equals the current arrangement.
    EXPECT_EQ(displays->place({{71, {1920, 0}}}), "") << "already there: nothing is applied";
    EXPECT_EQ(fake->methods.size(), 1u);

    struct Case {
        const char* what;
        // Puts the desktop in the state that leads to the refusal; empty where the request alone
        // is enough.
        std::function<void(FakeMutter&)> desktop;
        std::map<std::uint32_t, std::pair<int, int>> origins;
        std::string reason;
    };
    // Each case starts from the swapped arrangement, with HDMI-1 covering x 0 to 1920. DP-1 at
    // 2020 therefore leaves 100 pixels free, and at 100 it lies over HDMI-1. The origin 0,1080 is
    // directly below HDMI-1 and valid, so in the last three cases only the desktop's answer can be
    // the reason.
    const Case cases[] = {
        {"a display GNOME does not show", {}, {{5, {0, 0}}}, "GNOME shows no monitor of display 5"},
        {"a gap", {}, {{71, {2020, 0}}}, "not adjacent"},
        {"an overlap", {}, {{71, {100, 0}}}, "overlap"},
        {"no changes allowed", [](FakeMutter& f) { f.state.applyAllowed = false; }, {{71, {0, 1080}}},
         MutterDisplays::kNotAllowed},
        {"GNOME's own refusal", [](FakeMutter& f) { f.refusal = "Logical monitors not adjacent"; },
         {{71, {0, 1080}}}, "Logical monitors not adjacent"},
        {"no answer", [](FakeMutter& f) { f.silent = true; }, {{71, {0, 1080}}},
         "GNOME's display configuration does not answer"},
    };
    for (const auto& c : cases) {
        const auto before = fake->state;
        // No change signal follows, so place has to read the state during the call to notice that
        // changes are not allowed or that nothing answers.
        if (c.desktop) c.desktop(*fake);
        const auto reason = displays->place(c.origins);
        EXPECT_THAT(reason, HasSubstr(c.reason)) << c.what;
        EXPECT_FALSE(log.empty() || log.back().find(reason) == std::string::npos) << c.what << ": logged";
        // Arrangements are compared, not whole states, because a case may have altered
        // applyAllowed itself.
        EXPECT_EQ(currentMonitorsConfig(fake->state), currentMonitorsConfig(before)) << c.what << ": nothing moved";
        fake->state = before;
        // refusal and silent live outside the state, so restoring it does not reset them, and the
        // next case would inherit them.
        fake->refusal.clear();
        fake->silent = false;
    }
}

TEST_F(MutterDisplaysTest, AUsersRotationIsKeptAndTheProgramsOwnLastsTheSession) {
    turn(71, 90, OrientationRequest::chosenByUser);
    EXPECT_EQ(fake->methods, std::vector<MutterMethod>{MutterMethod::persistent});
    EXPECT_EQ(fake->transformOf("DP-1"), 1u);
    // Turned by 90 degrees, the 1920x1080 screen is 1080 wide, so HDMI-1 moves from x 1920 to 1080
    // to keep touching it.
    EXPECT_EQ(fake->state.logicalMonitors[1].x, 1080) << "the neighbour follows the turned edge";
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, OrientationOutcome::Kind::applied);

    turn(hdmi, 180, OrientationRequest::followingMonitor);
    EXPECT_EQ(fake->methods.back(), MutterMethod::temporary);
    EXPECT_EQ(fake->transformOf("HDMI-1"), 2u);

    fake->changed();  // MonitorsChanged: the cached state follows
    settle();
    EXPECT_EQ(displays->rotation(hdmi), 180);
    const int applied = static_cast<int>(fake->methods.size());
    turn(hdmi, 180, OrientationRequest::followingMonitor);
    EXPECT_EQ(static_cast<int>(fake->methods.size()), applied) << "already so: nothing asked of GNOME";
    // A request that is already fulfilled still gets its outcome, so the caller is not left
    // waiting.
    EXPECT_EQ(outcomes.back().kind, OrientationOutcome::Kind::applied);
}

// Each outcome says too what the display shows as GNOME answered: the page's control follows that.
TEST_F(MutterDisplaysTest, ARefusalADesktopAllowingNothingAndAPutBackAreToldWithTheReason) {
    fake->state.logicalMonitors[0].transform = 2;  // DP-1 upside down
    fake->refusal = "Logical monitors not adjacent";
    turn(71, 270, OrientationRequest::chosenByUser);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, OrientationOutcome::Kind::refused);
    EXPECT_EQ(outcomes[0].reason, "Logical monitors not adjacent");
    // Neither the 270 asked for nor the 0 from SetUp: transform 2 was set without a change signal,
    // so 180 must come from a fresh read.
    EXPECT_EQ(outcomes[0].inForce, 180);
    EXPECT_THAT(log.back(), HasSubstr("refused by GNOME: Logical monitors not adjacent"));
    fake->refusal.clear();

    fake->state.applyAllowed = false;
    // displays() answers from the cached state, which follows the desktop only after the signal
    // and the queued work.
    fake->changed();
    settle();
    EXPECT_FALSE(displays->displays()[0].canChangeOrientation);
    EXPECT_EQ(displays->displays()[0].whyFixedOrientation, MutterDisplays::kNotAllowed);
    const auto asked = fake->methods.size();
    turn(71, 90, OrientationRequest::chosenByUser);
    EXPECT_EQ(fake->methods.size(), asked) << "nothing asked of a desktop that allows nothing";
    EXPECT_EQ(outcomes.back().kind, OrientationOutcome::Kind::refused);
    EXPECT_THAT(outcomes.back().reason, HasSubstr("ApplyMonitorsConfigAllowed is false"));
    EXPECT_EQ(outcomes.back().inForce, 180);
    // Again without a signal: the next turn succeeds because it goes by the state read for it, not
    // by the cached refusal.
    fake->state.applyAllowed = true;

    turn(71, 90, OrientationRequest::chosenByUser);
    EXPECT_EQ(outcomes.back().kind, OrientationOutcome::Kind::applied);
    EXPECT_EQ(outcomes.back().inForce, 90);
    // Twenty seconds without Keep: the desktop puts the old arrangement back and says so.
    fake->state.logicalMonitors[0].transform = 2;
    fake->changed();
    settle();
    EXPECT_EQ(outcomes.back().kind, OrientationOutcome::Kind::revertedByDesktop);
    EXPECT_EQ(outcomes.back().displayID, 71u);
    EXPECT_EQ(outcomes.back().inForce, 180);
    EXPECT_THAT(log.back(), HasSubstr("turned back"));
    const auto told = outcomes.size();
    // A second signal with the same state must not count as another put-back.
    fake->changed();
    settle();
    EXPECT_EQ(outcomes.size(), told) << "a put-back is told once";

    fake->silent = true;
    turn(71, 90, OrientationRequest::followingMonitor);
    EXPECT_THAT(outcomes.back().reason, HasSubstr("does not answer"));
    EXPECT_EQ(outcomes.back().inForce, -1) << "nothing read";
}

TEST_F(MutterDisplaysTest, MirroringIsForTheSessionAndAChangeNotForGoodIsUndoneAtTheEnd) {
    bool screensChanged = false;
    displays->setChangeCallback(outcomesQueue, [&screensChanged] { screensChanged = true; });
    auto change = displays->begin();
    change->setMirror(hdmi, 71);
    // The argument says whether the change is for good. With false it lasts for the session and is
    // remembered for undoChangesForThisRun.
    ASSERT_TRUE(change->complete(false));
    EXPECT_EQ(fake->methods, std::vector<MutterMethod>{MutterMethod::temporary});
    ASSERT_EQ(fake->state.logicalMonitors.size(), 1u);
    EXPECT_EQ(fake->state.logicalMonitors[0].monitors.size(), 2u);
    fake->changed();
    settle();
    EXPECT_TRUE(screensChanged) << "MonitorsChanged reaches the layout's callback";

    // Brings back the arrangement from before the mirroring: two logical monitors, with HDMI-1 at
    // 1920 again.
    displays->undoChangesForThisRun();
    ASSERT_EQ(fake->state.logicalMonitors.size(), 2u);
    EXPECT_EQ(fake->state.logicalMonitors[1].x, 1920);

    // Both monitors have a 1920x1080 mode, so the plan itself succeeds and the refusal comes from
    // the desktop.
    fake->refusal = "Monitor modes in logical monitor conflict";
    change = displays->begin();
    change->setMirror(hdmi, 71);
    EXPECT_FALSE(change->complete(true));
    EXPECT_THAT(log.back(), HasSubstr("mirroring refused by GNOME: Monitor modes in logical monitor conflict"));
}

}  // namespace
