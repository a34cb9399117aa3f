// GNOME's display configuration on a real Mutter (headless, two 1920x1080 virtual monitors, a session
// bus of the test's own): what is applied is read back through GetCurrentState, the compositor's own
// answer, and MonitorsChanged reaches the display registry's screen-change callback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumora/mutter_test_session.h"
#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "lumora/platform/linux/drm_display_registry.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"

using namespace lumora::platform;
using lumora::testing::MutterTestSession;
using ::testing::HasSubstr;

namespace {

// Drives a MutterDisplays against a private Mutter session and checks each result through a second
// set of calls on the same connection, so the code under test never vouches for itself. SetUp must
// find exactly two active displays before a test body runs. Rotation outcomes wait in a manual
// queue until nextOutcome() drains it on the test's thread, and a layout change is followed from
// the compositor through the displays to a registry's callback.
class MutterWayland : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MutterTestSession::available()) GTEST_SKIP() << "mutter is not installed (scripts/setup installs it)";
        session = std::make_unique<MutterTestSession>();
        ASSERT_TRUE(session->ready()) << "mutter did not offer its display configuration; see "
                                      << session->mutterLog();
        reader = makeDbusMutterCalls(session->connection());
        ASSERT_TRUE(reader);
        displays = MutterDisplays::open(makeDbusMutterCalls(session->connection()), {},
                                        [this](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(displays);
        displays->setOrientationOutcomes(outcomes, [this](const OrientationOutcome& o) { told.push_back(o); });
        const auto active = displays->activeDisplays(8);
        ASSERT_TRUE(active);
        ASSERT_EQ(active->size(), 2u);
        first = (*active)[0];
        second = (*active)[1];
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, so displays may be null here. It
        // goes before the session whose connection it uses, and while `told` and `log`, which its
        // callbacks write to, still exist.
        if (displays) displays->shutDown();
        displays.reset();
        reader.reset();
        session.reset();
    }

    MutterState state() { return lumora::testing::readMutterState(*reader); }
    std::uint32_t transformOf(const std::string& connector) {
        // Held in a local so that the state outlives the pointer looked up in it.
        const auto now = state();
        const auto* logical = now.logicalMonitorOf(connector);
        // Transforms run from 0 to 7, so 99 matches no expectation when the connector belongs to
        // no logical monitor.
        return logical ? logical->transform : 99;
    }
    // The next outcome of a rotation, as the page would hear it.
    OrientationOutcome nextOutcome() {
        // An outcome that arrived since the request still counts, because only the loop below
        // drains the queue. On a timeout the expectation fails and a default outcome is returned.
        const auto before = told.size();
        EXPECT_TRUE(MutterTestSession::waitFor([&] {
            outcomes->runUntilIdle();
            return told.size() > before;
        }));
        return told.size() > before ? told.back() : OrientationOutcome{};
    }

    std::unique_ptr<MutterTestSession> session;
    std::unique_ptr<MutterCalls> reader;  // GetCurrentState for reading back
    std::shared_ptr<MutterDisplays> displays;
    std::shared_ptr<ManualQueue> outcomes = std::make_shared<ManualQueue>();
    std::vector<OrientationOutcome> told;
    std::vector<std::string> log;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

TEST_F(MutterWayland, RotationMirroringAndASwapAreReadBackFromTheCompositor) {
    // The program's own rotation (temporary) and the user's (persistent) both turn the monitor.
    displays->setOrientation(second, 90, OrientationRequest::followingMonitor);
    EXPECT_EQ(nextOutcome().kind, OrientationOutcome::Kind::applied);
    EXPECT_EQ(transformOf("Meta-1"), 1u);
    displays->setOrientation(second, 0, OrientationRequest::chosenByUser);
    EXPECT_EQ(nextOutcome().kind, OrientationOutcome::Kind::applied);
    EXPECT_EQ(transformOf("Meta-1"), 0u);

    // Mirrored, then un-mirrored as the glasses' host is started.
    auto change = displays->begin();
    change->setMirror(second, first);
    ASSERT_TRUE(change->complete(true)) << (log.empty() ? "" : log.back());
    // Mirrored monitors share one logical monitor: two entries become one that holds both.
    ASSERT_EQ(state().logicalMonitors.size(), 1u);
    EXPECT_EQ(state().logicalMonitors[0].monitors.size(), 2u);
    change = displays->begin();
    change->setMirror(first, std::nullopt);
    change->setMirror(second, std::nullopt);
    ASSERT_TRUE(change->complete(true)) << (log.empty() ? "" : log.back());
    // Read afresh because Mutter refuses a configuration that carries the serial of an earlier
    // state.
    auto now = state();
    ASSERT_EQ(now.logicalMonitors.size(), 2u);
    EXPECT_EQ(now.logicalMonitorOf("Meta-1")->x, 1920);

    // Swapped places, and a flip.
    MutterRequest swap;
    // Both are 1920 wide, so Meta-1 covers 0 to 1920 and Meta-0 starts where it ends. Transform 6
    // is a flip with a half turn, which leaves width and height as they were.
    swap.origins = {{"Meta-0", {1920, 0}}, {"Meta-1", {0, 0}}};
    swap.transforms = {{"Meta-0", 6}};
    const auto planned = planMonitorsConfig(now, swap);
    ASSERT_TRUE(std::holds_alternative<MutterMonitorsConfig>(planned));
    // An empty string means Mutter accepted the configuration; otherwise it is the error text.
    EXPECT_EQ(reader->apply(now.serial, MutterMethod::temporary, std::get<MutterMonitorsConfig>(planned)), "");
    now = state();
    EXPECT_EQ(now.logicalMonitorOf("Meta-0")->x, 1920);
    EXPECT_EQ(now.logicalMonitorOf("Meta-0")->transform, 6u);
    EXPECT_EQ(now.logicalMonitorOf("Meta-1")->x, 0);

    // What the planner refuses, Mutter refuses in its own words.
    auto gap = currentMonitorsConfig(now);
    // Handed to Mutter without the planner. The monitor at 1920 moves to 2020, while its neighbour
    // still ends at 1920.
    gap[0].x += 100;
    EXPECT_THAT(reader->apply(now.serial, MutterMethod::temporary, gap), HasSubstr("not adjacent"));
}

TEST_F(MutterWayland, MonitorsChangedReachesTheRegistrysScreenChangeCallback) {
    // Stands in for the system's folders, so the machine's own screens stay out of the registry.
    TemporaryFolder sysfs("mutter-sysfs");
    DrmDisplayRegistry registry(sysfs.path(), sysfs.path());
    registry.setDesktopLayout(displays);
    auto queue = std::make_shared<ManualQueue>();
    int changes = 0;
    ASSERT_TRUE(registry.setScreenChangeCallback(queue, [&changes] { ++changes; }));
    const auto now = state();
    MutterRequest below;
    // Meta-0 is 1080 high, so Meta-1 at y 1080 touches its lower edge. Meta-0 is not named and is
    // expected to stay at y 0.
    below.origins = {{"Meta-1", {0, 1080}}};
    const auto planned = planMonitorsConfig(now, below);
    ASSERT_TRUE(std::holds_alternative<MutterMonitorsConfig>(planned));
    // Applied through the reader, so `displays` can learn of the move only from the compositor.
    ASSERT_EQ(reader->apply(now.serial, MutterMethod::temporary, std::get<MutterMonitorsConfig>(planned)), "");
    EXPECT_TRUE(MutterTestSession::waitFor([&] {
        queue->runUntilIdle();
        return changes > 0;
    }));
    // Asked of `displays` this time, to show that its own view has followed. No answer becomes an
    // empty list, which fails the size check.
    const auto screens = displays->screens().value_or(std::vector<ArrangedScreen>{});
    ASSERT_EQ(screens.size(), 2u);
    for (const auto& screen : screens) {
        EXPECT_EQ(screen.bounds.y, screen.name == "Meta-1" ? 1080 : 0) << screen.name << ": the places follow";
    }
    // Detached while `changes` is alive: the registry was declared earlier, so it is destroyed
    // later and still holds the callback that refers to it.
    registry.setDesktopLayout(nullptr);
}

}  // namespace
