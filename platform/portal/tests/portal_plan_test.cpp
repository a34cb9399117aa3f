// The portal client's own decisions, without a bus: which stream shows which display, the app id a
// portal reads from a systemd unit, the trigger text asked for, the kept restore token's file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "lumora/platform/clock.h"
#include "lumora/platform/global_shortcuts.h"
#include "lumora/platform/key_event_source.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/portal/portal_global_shortcuts.h"
#include "lumora/platform/portal/portal_screen_cast.h"

namespace lumora::platform {
namespace {

// Checks functions of the portal client against tables of input and expected result, and the token
// file in a temporary folder. The two helpers build streams for the matching table, one with a
// full place and one with a size alone. The token test is a single sequence in which each step
// builds on the file the last one left.
PortalStream at(std::uint32_t node, double x, double y, double w, double h) { return {node, DisplayBounds{x, y, w, h}}; }
// NaN for x and y stands for an unknown position; it compares unequal to every number, so it
// cannot match a display's place by accident.
PortalStream sized(std::uint32_t node, double w, double h) {
    return {node, DisplayBounds{std::nan(""), std::nan(""), w, h}};
}

TEST(PortalStreamMatch, EachDisplayTakesTheStreamAtItsPlace) {
    using Displays = std::vector<std::pair<std::uint32_t, DisplayBounds>>;
    const Displays two{{1, {0, 0, 1920, 1080}}, {2, {1920, 0, 2560, 1440}}};
    struct Case {
        const char* what;
        std::vector<PortalStream> streams;
        Displays displays;
        // One entry per display, holding the index of its stream or nothing. In the first case
        // display 1 at (0, 0) finds its stream at index 1 and display 2 at index 0, hence {1, 0}.
        std::vector<std::optional<std::size_t>> expected;
    };
    // Ambiguity leaves a display without a stream: a size alone decides only when one display has
    // it. A stream is used once, so of two equal displays the first gets it, and 1920.4 counts as
    // 1920.
    const std::vector<Case> cases{
        {"by position and size, in any order", {at(60, 1920, 0, 2560, 1440), at(61, 0, 0, 1920, 1080)}, two, {1, 0}},
        {"a stream elsewhere shows no display", {at(60, 0, 1080, 1920, 1080)}, two, {std::nullopt, std::nullopt}},
        {"a stream of another size at the place", {at(60, 0, 0, 1280, 720)}, two, {std::nullopt, std::nullopt}},
        {"half a pixel is the same pixel", {at(60, 1920.4, 0, 2560, 1440)}, two, {std::nullopt, 0}},
        {"no position: the one display of its size", {sized(60, 2560, 1440)}, two, {std::nullopt, 0}},
        {"no position and two displays of its size",
         {sized(60, 1920, 1080)},
         {{1, {0, 0, 1920, 1080}}, {2, {1920, 0, 1920, 1080}}},
         {std::nullopt, std::nullopt}},
        {"one stream for one display only", {at(60, 0, 0, 1920, 1080)}, {{1, {0, 0, 1920, 1080}}, {2, {0, 0, 1920, 1080}}}, {0, std::nullopt}},
        {"a stream without place or size", {PortalStream{60, std::nullopt}}, two, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchStreamsToDisplays(c.streams, c.displays), c.expected) << c.what;
    }
}

TEST(PortalAppId, ReadFromTheSystemdUnitAsThePortalsDo) {
    const std::string slice = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/";
    // In a matching unit name the app- prefix, a launcher part such as gnome- and the ending after
    // the id (-4242, @9f2c or -autostart) fall away. Session scopes, ids of too few parts and
    // empty input give an empty id.
    const std::vector<std::pair<std::string, std::string>> cases{
        {slice + "app-com.kavo.LumoraCenter-4242.scope\n", "com.kavo.LumoraCenter"},
        {slice + "app-gnome-com.kavo.LumoraCenter-4242.scope\n", "com.kavo.LumoraCenter"},
        {slice + "app-com.kavo.LumoraCenter@9f2c.service\n", "com.kavo.LumoraCenter"},
        {slice + "app-com.kavo.LumoraCenter-autostart.service\n", "com.kavo.LumoraCenter"},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", ""},
        {slice + "app-gnome-lumora-center-4242.scope\n", ""},  // no id of three parts
        {slice + "vte-spawn-7c1e.scope\n", ""},
        {"12:pids:/init.scope\n0::/\n", ""},
        {"", ""},
    };
    for (const auto& [cgroup, id] : cases) EXPECT_EQ(appIdOfCgroup(cgroup), id) << cgroup;
    EXPECT_EQ(systemdUnitOfCgroup("0::/user.slice/user-1000.slice/session-2.scope\n"), "session-2.scope");
}

TEST(PortalTrigger, TheDesktopsSharedShortcutNotation) {
    using namespace key_flags;
    EXPECT_EQ(shortcutTrigger({option | command, "Left"}), "ALT+LOGO+Left");
    EXPECT_EQ(shortcutTrigger({shift | control, "Left"}), "CTRL+SHIFT+Left");
    EXPECT_EQ(shortcutTrigger({0, "Left"}), "Left");
    // Modifiers without a key give no trigger, rather than a dangling ALT+.
    EXPECT_EQ(shortcutTrigger({option, ""}), "");
}

TEST(PortalRestoreToken, KeptWholeAndADamagedFileKeptAside) {
    TemporaryFolder folder;
    SystemClock clock;
    std::vector<std::string> logged;
    PortalRestoreTokenFile tokens(PortalRestoreTokenFile::fileIn(folder.path()), clock,
                                  [&logged](const std::string& line) { logged.push_back(line); });
    EXPECT_EQ(tokens.load(), "");
    ASSERT_TRUE(tokens.store("3f0e6c52-1111-4c1a-9e43-5f0f2d1b3a77"));
    EXPECT_EQ(tokens.load(), "3f0e6c52-1111-4c1a-9e43-5f0f2d1b3a77");
    ASSERT_TRUE(tokens.store(""));
    EXPECT_EQ(tokens.load(), "");

    const auto file = PortalRestoreTokenFile::fileIn(folder.path());
    // An object cut off before its closing brace. The temporary stream closes at the end of the
    // statement, so the text is written out before the next load.
    std::ofstream(file) << "{\"restore_token\": 12";
    EXPECT_EQ(tokens.load(), "");
    ASSERT_TRUE(tokens.store("a-new-token"));
    EXPECT_EQ(tokens.load(), "a-new-token");
    int damaged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        damaged += entry.path().string().find(".damaged") != std::string::npos;
    }
    // Just one: the unreadable file was set aside, and the later store and load added no second.
    EXPECT_EQ(damaged, 1);
    EXPECT_FALSE(logged.empty());
}

}  // namespace
}  // namespace lumora::platform
