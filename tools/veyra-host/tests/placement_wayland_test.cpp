// The glasses' host placing the desktop's screens in a GNOME session: veyra-host's display services on
// a real headless Mutter (two 1920x1080 virtual monitors, a session bus of the test's own), the
// display-arrangement tool beside the bundle placing them through GNOME's display configuration, and
// the places read back through GetCurrentState.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lumora/mutter_test_session.h"
#include "lumora/platform/gnome/mutter_display_configuration.h"

using lumora::testing::MutterTestSession;
using ::testing::HasSubstr;

namespace {

// The display list the host printed: the line holding its JSON form.
nlohmann::json displayList(const std::string& output) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("{\"count\"")) return nlohmann::json::parse(line, nullptr, false);
    }
    return nlohmann::json();
}

TEST(PlacementOnMutter, TheHostsPlacementGoesThroughGnomeAndIsReadBack) {
    if (!MutterTestSession::available()) GTEST_SKIP() << "mutter is not installed (scripts/setup installs it)";
    const char* host = std::getenv("VEYRA_HOST");
    ASSERT_NE(host, nullptr);
    MutterTestSession session;
    ASSERT_TRUE(session.ready()) << "see " << session.mutterLog();
    auto reader = lumora::platform::makeDbusMutterCalls(session.connection());
    ASSERT_TRUE(reader);
    const auto xOf = [&reader](const std::string& connector) {
        const auto state = reader->read();
        const auto* logical = state ? state->logicalMonitorOf(connector) : nullptr;
        return logical ? logical->x : -1;
    };

    ASSERT_EQ(session.run({host, "services", "list"}, "list.log"), 0) << session.readLog("list.log");
    const auto list = displayList(session.readLog("list.log"));
    ASSERT_TRUE(list.is_object()) << session.readLog("list.log");
    ASSERT_EQ(list["count"], 2);
    std::int64_t left = -1, right = -1;  // Meta-0 and Meta-1, side by side as Mutter starts them
    for (const auto& info : list["infos"]) {
        EXPECT_EQ(info["resH"], 1920);
        EXPECT_EQ(info["resV"], 1080);
        EXPECT_EQ(info["originY"], 0);
        (info["originX"] == 0 ? left : right) = info["displayID"].get<std::int64_t>();
    }
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);

    // Swapped, for the session: no question of the desktop's, and the tool says where GNOME shows them,
    // about GNOME's primary monitor (Meta-0), which stays the host's main display at (0,0).
    const std::string swap = "\"id:" + std::to_string(right) + " res:1920x1080 origin:(0,0)\" \"id:" +
                             std::to_string(left) + " origin:(1920,0)\"";
    ASSERT_EQ(session.run({host, "services", "place", swap}, "place.log"), 0);
    const auto placed = session.readLog("place.log");
    EXPECT_THAT(placed, HasSubstr("DisplayPlacer Result:"));
    EXPECT_THAT(placed, HasSubstr("screen " + std::to_string(right) + " placed at (-1920,0), 1920x1080"));
    EXPECT_THAT(placed, HasSubstr("screen " + std::to_string(left) + " placed at (0,0), 1920x1080"));
    EXPECT_EQ(xOf("Meta-0"), 1920);
    EXPECT_EQ(xOf("Meta-1"), 0);

    // What GNOME cannot show is said in its words and changes nothing; nor does a size the monitor
    // has no mode of here.
    const std::string gap = "\"id:" + std::to_string(left) + " origin:(2020,0)\"";
    ASSERT_EQ(session.run({host, "services", "place", gap}, "gap.log"), 0);
    EXPECT_THAT(session.readLog("gap.log"), HasSubstr("not adjacent"));
    const std::string resize = "\"id:" + std::to_string(left) + " res:1280x720 origin:(1920,0)\"";
    ASSERT_EQ(session.run({host, "services", "place", resize}, "resize.log"), 0);
    EXPECT_THAT(session.readLog("resize.log"), HasSubstr("GNOME's monitors keep their modes here"));
    EXPECT_EQ(xOf("Meta-0"), 1920);
    EXPECT_EQ(xOf("Meta-1"), 0);
}

}  // namespace
