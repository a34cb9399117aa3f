// Mirroring through RandR on a real X server with two outputs: Xorg with its dummy video driver
// (DUMMY0 1920x1080 at 0,0, DUMMY1 1280x1024 right of it, each offering the other's mode too), read
// back with xrandr. Xvfb has one
// output only.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/x11/x11_randr_configuration.h"
#include "lumora/x_dummy_server.h"
#include "lumora/x_test_server.h"

using namespace lumora::platform;
using ::testing::HasSubstr;

using lumora::testing::DummyXorg;

namespace {

// The glasses' un-mirroring step: every active display shows its own picture again, for good.
bool unmirrorAll(DisplayConfiguration& displays) {
    auto change = displays.begin();
    const auto active = displays.activeDisplays(32);
    if (!change || !active) return false;
    for (const auto display : *active) change->setMirror(display, std::nullopt);
    return change->complete(true);
}

TEST(RandrMirroringOnXorg, UnmirroringPutsTheMirrorBackAtItsOwnPlaceAndMode) {
    TemporaryFolder folder("xorg-dummy");
    DummyXorg server(folder.path());
    if (server.display().empty()) {
        GTEST_SKIP() << "Xorg with the dummy video driver did not start (it needs root and "
                        "xserver-xorg-video-dummy); see "
                     << (folder.path() / "xorg.log");
    }
    ASSERT_TRUE(server.reachable()) << "Xorg named " << server.display() << " but took no client";
    ASSERT_THAT(server.xrandr(), HasSubstr("DUMMY1 connected 1280x1024+1920+0"));
    ASSERT_EQ(server.xrandr("--output DUMMY1 --same-as DUMMY0"), "");
    ASSERT_THAT(server.xrandr(), HasSubstr("DUMMY1 connected 1280x1024+0+0"));

    auto connection = X11Connection::open(server.display());
    ASSERT_TRUE(connection);
    auto calls = makeXcbRandrCalls(connection);
    ASSERT_TRUE(calls);
    std::vector<std::string> log;
    X11DisplayConfiguration displays(std::move(calls), {},
                                     [&log](const std::string& line) { log.push_back(line); });
    ASSERT_EQ(displays.activeDisplays(32).value_or(std::vector<std::uint32_t>{}).size(), 2u);

    EXPECT_TRUE(unmirrorAll(displays));
    const std::string after = server.xrandr();
    EXPECT_THAT(after, HasSubstr("DUMMY0 connected primary 1920x1080+0+0"));
    EXPECT_THAT(after, HasSubstr("DUMMY1 connected 1280x1024+1920+0"));
    EXPECT_THAT(after, HasSubstr("current 3200 x 1080"));

    // Mirrored through the same interface: DUMMY1 takes DUMMY0's place and mode.
    const auto active = displays.activeDisplays(32).value();
    auto change = displays.begin();
    change->setMirror(active[1], active[0]);
    EXPECT_TRUE(change->complete(true));
    EXPECT_THAT(server.xrandr(), HasSubstr("DUMMY1 connected 1920x1080+0+0"));

    // The dummy driver offers no rotation: the display says so, and a rotation asked all the same is
    // refused with the reason in the log and told to the page.
    EXPECT_FALSE(displays.displays().at(0).canChangeOrientation);
    EXPECT_THAT(displays.displays().at(0).whyFixedOrientation,
                HasSubstr("driver offers no rotation of DUMMY0"));
    auto queue = std::make_shared<ManualQueue>();
    std::vector<OrientationOutcome> outcomes;
    displays.setOrientationOutcomes(queue,
                                    [&outcomes](const OrientationOutcome& o) { outcomes.push_back(o); });
    displays.setOrientation(active[0], 90, OrientationRequest::chosenByUser);
    ASSERT_FALSE(log.empty());
    EXPECT_THAT(log.back(), HasSubstr("offers no rotation of 90 degrees"));
    queue->runUntilIdle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, OrientationOutcome::Kind::refused);
    EXPECT_THAT(outcomes[0].reason, HasSubstr("offers no rotation of 90 degrees"));
    EXPECT_EQ(outcomes[0].inForce, 0) << "what the display still shows";
    EXPECT_THAT(server.xrandr(), HasSubstr("DUMMY0 connected primary 1920x1080+0+0"));
    connection->close();
}

}  // namespace
