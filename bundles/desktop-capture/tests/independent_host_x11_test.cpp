// A host of the three bundles that is not ours (plain C, their public headers and dlopen only; it opens
// no desktop service) on an X server of the test's own with a window manager: the bundles open the
// session's services themselves, so its captures are the server's own picture of its screen, its main
// display is the server's screen and its pointer moves are the server's pointer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "independent_host_test.h"
#include "lumora/platform/linux/drm_display_registry.h"
#include "lumora/platform/paths.h"
#include "lumora/x_dummy_server.h"
#include "lumora/x_test_painter.h"
#include "lumora/x_test_server.h"

namespace lumora::capture {
namespace {

using namespace lumora::capture::testing;

// As an X11 session of its own: no simulated screens, no session bus, no desktop of ours chosen; the
// bundles' data in `data`.
void becomeASessionOfItsOwn(const std::filesystem::path& data) {
    ::unsetenv("LUMORA_SIM_SCREENS");
    ::unsetenv("LUMORA_DESKTOP_BACKENDS");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
    ::setenv("LUMORA_DATA_DIR", data.c_str(), 1);
}

class IndependentHostX11Test : public ::testing::Test {
protected:
    IndependentHostX11Test() : server_("2560x1440x24") {}

    void SetUp() override {
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        ASSERT_NE(std::getenv("INDEPENDENT_HOST"), nullptr);
        ASSERT_NE(std::getenv("VEYRA_PLUGINS"), nullptr);
        ASSERT_TRUE(server_.startWindowManager());
        becomeASessionOfItsOwn(data_.path());
    }

    // The host's steps against the server; its output.
    std::string host(std::vector<std::string> steps) {
        steps.insert(steps.begin(), {std::getenv("INDEPENDENT_HOST"), std::getenv("VEYRA_PLUGINS")});
        std::string output;
        EXPECT_EQ(server_.run(steps, &output), 0) << output;
        return output;
    }

    lumora::testing::XTestServer server_;
    platform::TemporaryFolder data_;
};

// Where xdotool says the server's pointer is: x and y on the root window.
std::pair<int, int> serverPointer(const std::function<int(const std::vector<std::string>&, std::string*)>& run) {
    std::string location;
    EXPECT_EQ(run({"xdotool", "getmouselocation"}, &location), 0);
    int x = -1, y = -1;
    std::sscanf(location.c_str(), "x:%d y:%d", &x, &y);
    return {x, y};
}

TEST_F(IndependentHostX11Test, CapturesWhatTheServerShowsAndMovesItsPointer) {
    lumora::testing::XTestPainter painter(server_.display());
    painter.paint(100, 200, 300, 120, 0x2060A0);
    painter.paint(2000, 1300, 400, 100, 0xC04010);
    painter.paint(1270, 700, 20, 20, 0x30B050);
    const auto run = [this](const std::vector<std::string>& argv, std::string* output) { return server_.run(argv, output); };
    const auto [pointerX, pointerY] = serverPointer(run);

    const std::string output = host({"list", "veyra", "main", "k7", "capture", data_.path().string(), "mouse",
                                     "123", "456", "centers", "list"});
    EXPECT_EQ(firstAnswer(output, "capture"), "completed") << output;
    EXPECT_EQ(firstAnswer(output, "main"), "2560.0,1440.0") << output;
    EXPECT_EQ(firstAnswer(output, "k7"), "-1") << output;
    EXPECT_EQ(firstAnswer(output, "veyra").rfind("Hello World {\"count\":0", 0), 0u) << output;

    // Each display's frame is the server's own dump of its screen, pixel for pixel, with the pointer
    // drawn where the server has it.
    const auto ids = displayIds(firstAnswer(output, "displays"));
    ASSERT_EQ(ids.size(), 1u) << output;
    const auto frame = readPpm(data_.path() / ("display-" + std::to_string(ids[0]) + ".ppm"));
    ASSERT_TRUE(frame) << output;
    const auto dump = data_.path() / "root.xwd";
    ASSERT_EQ(server_.run({"xwd", "-root", "-silent", "-out", dump.string()}), 0);
    const auto root = readXwd(dump);
    ASSERT_TRUE(root);
    ASSERT_EQ(frame->width, root->width);
    ASSERT_EQ(frame->height, root->height);
    std::size_t differing = 0, awayFromPointer = 0;
    for (std::int64_t y = 0; y < root->height; ++y) {
        for (std::int64_t x = 0; x < root->width; ++x) {
            if (frame->at(x, y) == root->at(x, y)) continue;
            ++differing;
            awayFromPointer += std::abs(x - pointerX) > 64 || std::abs(y - pointerY) > 64;
        }
    }
    EXPECT_GT(differing, 0u) << "the pointer at " << pointerX << "," << pointerY << " is in the frame";
    EXPECT_EQ(awayFromPointer, 0u);
    EXPECT_EQ(frame->at(150, 250), 0x2060A0u);
    EXPECT_EQ(frame->at(2100, 1350), 0xC04010u);

    // The pointer as the server has it.
    EXPECT_EQ(firstAnswer(output, "mouse"), "123.0,456.0 display " + std::to_string(ids[0])) << output;
    // A display number derived from the output's name is at or above 2^31: the host passes it through
    // the C call's int32_t, and the pointer still reaches that display's centre.
    EXPECT_GE(ids[0], 0x80000000u);
    EXPECT_EQ(firstAnswer(output, "center " + std::to_string(ids[0])), "1280.0,720.0 display " + std::to_string(ids[0]))
        << output;
    EXPECT_EQ(serverPointer(run), std::make_pair(1280, 720));
    // The screens' listing numbers the display as capture and the pointer do, on every call.
    const auto lists = answers(output, "list");
    ASSERT_EQ(lists.size(), 2u) << output;
    for (const auto& list : lists) EXPECT_EQ(listedIds(list), ids) << output;
}

// An ordinary desk of two monitors, the primary on the right: a 1280x1024 monitor (DUMMY1) left of a
// 1920x1080 primary (DUMMY0), on Xorg with the dummy driver. The host's coordinates put the main display
// at 0,0 in the listing, the main resolution, capture and the pointer alike; a mode change of a captured
// output streams on at its new size.
TEST(IndependentHostXorgTest, ThePrimaryOnTheRightIsTheMainDisplayEverywhereAndAModeChangeStreamsOn) {
    ASSERT_NE(std::getenv("INDEPENDENT_HOST"), nullptr);
    platform::TemporaryFolder data;
    lumora::testing::DummyXorg xorg(data.path());
    if (!xorg.reachable()) GTEST_SKIP() << "Xorg with the dummy video driver did not start";
    ASSERT_EQ(xorg.run({"xrandr", "--output", "DUMMY1", "--pos", "0x0", "--output", "DUMMY0", "--pos", "1280x0",
                        "--primary"}),
              0);
    becomeASessionOfItsOwn(data.path());
    const std::uint32_t primary = platform::DrmDisplayRegistry::derivedDisplayNumber("DUMMY0");
    const std::uint32_t left = platform::DrmDisplayRegistry::derivedDisplayNumber("DUMMY1");
    const auto log = data.path() / "host.log";
    const auto changed = data.path() / "changed";
    std::string command = "exec";
    for (const std::string& argument :
         {std::string(std::getenv("INDEPENDENT_HOST")), std::string(std::getenv("VEYRA_PLUGINS")), std::string("list"),
          std::string("main"), std::string("capture"), data.path().string(), std::string("mouse"), std::string("100"),
          std::string("100"), std::string("centers"), std::string("watch"), std::to_string(primary), changed.string()}) {
        command += " '" + argument + "'";
    }
    command += " > '" + log.string() + "'";
    int status = -1;
    std::thread host([&] { status = xorg.run({"sh", "-c", command}); });
    const bool holding = lumora::testing::XTestServer::waitFor(
        [&] { return fileText(log).find("holding " + changed.string()) != std::string::npos; }, std::chrono::seconds(60));
    if (holding) {
        EXPECT_EQ(xorg.run({"xrandr", "--output", "DUMMY0", "--mode", "1280x1024"}), 0);
    }
    std::ofstream(changed) << "go\n";
    host.join();
    const std::string output = fileText(log);
    ASSERT_TRUE(holding) << output;
    EXPECT_EQ(status, 0) << output;

    EXPECT_EQ(firstAnswer(output, "main"), "1920.0,1080.0") << output;
    const std::string list = firstAnswer(output, "list");
    EXPECT_NE(list.find("{\"displayID\":" + std::to_string(primary) +
                        ",\"resH\":1920,\"resV\":1080,\"originX\":0,\"originY\":0}"),
              std::string::npos)
        << list;
    EXPECT_NE(list.find("{\"displayID\":" + std::to_string(left) +
                        ",\"resH\":1280,\"resV\":1024,\"originX\":-1280,\"originY\":0}"),
              std::string::npos)
        << list;
    const auto ids = displayIds(firstAnswer(output, "displays"));
    EXPECT_EQ(std::set<std::uint32_t>(ids.begin(), ids.end()), (std::set<std::uint32_t>{primary, left})) << output;
    EXPECT_EQ(firstAnswer(output, "frame " + std::to_string(primary)), "1920x1080") << output;
    EXPECT_EQ(firstAnswer(output, "frame " + std::to_string(left)), "1280x1024") << output;
    // The pointer in the host's coordinates, on the display the list places there.
    EXPECT_EQ(firstAnswer(output, "mouse"), "100.0,100.0 display " + std::to_string(primary)) << output;
    EXPECT_EQ(firstAnswer(output, "center " + std::to_string(primary)), "960.0,540.0 display " + std::to_string(primary))
        << output;
    EXPECT_EQ(firstAnswer(output, "center " + std::to_string(left)), "-640.0,512.0 display " + std::to_string(left))
        << output;
    // Read back from the server: the last centre, the left monitor's, in root coordinates.
    const auto run = [&xorg](const std::vector<std::string>& argv, std::string* text) { return xorg.run(argv, text); };
    if (ids.size() == 2 && ids.back() == left) {
        EXPECT_EQ(serverPointer(run), std::make_pair(640, 512));
    }
    // The captured primary after its mode change, at its new size.
    const auto sizes = answers(output, "size");
    ASSERT_EQ(sizes.size(), 2u) << output;
    EXPECT_EQ(sizes[0], "1920x1080");
    EXPECT_EQ(sizes[1].rfind("1280x1024 after ", 0), 0u) << sizes[1];
}

// The primary on the right (DUMMY1 left of DUMMY0): the pointer the host puts at 100,100 of its main
// display is in that display's frame there, and in no other display's frame.
TEST(IndependentHostXorgTest, AFrameShowsThePointerWhereTheHostPutItWithThePrimaryOnTheRight) {
    ASSERT_NE(std::getenv("INDEPENDENT_HOST"), nullptr);
    platform::TemporaryFolder data;
    lumora::testing::DummyXorg xorg(data.path());
    if (!xorg.reachable()) GTEST_SKIP() << "Xorg with the dummy video driver did not start";
    ASSERT_EQ(xorg.run({"xrandr", "--output", "DUMMY1", "--pos", "0x0", "--output", "DUMMY0", "--pos",
                        "1280x0", "--primary"}),
              0);
    becomeASessionOfItsOwn(data.path());
    std::string output;
    EXPECT_EQ(xorg.run({std::getenv("INDEPENDENT_HOST"), std::getenv("VEYRA_PLUGINS"), "mouse", "100", "100",
                        "capture", data.path().string()},
                       &output),
              0)
        << output;
    const auto run = [&xorg](const std::vector<std::string>& argv, std::string* text) {
        return xorg.run(argv, text);
    };
    EXPECT_EQ(serverPointer(run), std::make_pair(1380, 100));

    // The server draws nothing but the pointer on its black screen.
    const auto pointerPixels = [&data](std::uint32_t id, std::int64_t& outside) {
        const auto frame = readPpm(data.path() / ("display-" + std::to_string(id) + ".ppm"));
        EXPECT_TRUE(frame) << id;
        std::size_t drawn = 0;
        for (std::int64_t y = 0; frame && y < frame->height; ++y) {
            for (std::int64_t x = 0; x < frame->width; ++x) {
                if (frame->at(x, y) == 0) continue;
                ++drawn;
                outside += std::abs(x - 100) > 32 || std::abs(y - 100) > 32;
            }
        }
        return drawn;
    };
    std::int64_t away = 0;
    EXPECT_GT(pointerPixels(platform::DrmDisplayRegistry::derivedDisplayNumber("DUMMY0"), away), 0u)
        << output;
    EXPECT_EQ(away, 0);
    EXPECT_EQ(pointerPixels(platform::DrmDisplayRegistry::derivedDisplayNumber("DUMMY1"), away), 0u)
        << output;
}

// The glasses on a DRM connector (card0-DP-1, display 71) that the X driver shows under a name of its
// own and without its EDID (the dummy driver's DUMMY0, 1920x1080, the glasses' mode; DUMMY1 is
// 1280x1024): paired by size, the one display has the connector's number in the list, capture, the
// pointer, the glasses' lookup and placement alike.
TEST(IndependentHostXorgTest, AConnectorNamedUnlikeItsOutputKeepsOneNumberEverywhere) {
    ASSERT_NE(std::getenv("INDEPENDENT_HOST"), nullptr);
    const char* emulation = std::getenv("LUMORA_EMULATED_MACHINE");
    const char* machine = std::getenv("LUMORA_GLASSES_ON_DP");
    if (!emulation || !machine) GTEST_SKIP() << "no emulated DRM connectors in this build";
    platform::TemporaryFolder data;
    lumora::testing::DummyXorg xorg(data.path());
    if (!xorg.reachable()) GTEST_SKIP() << "Xorg with the dummy video driver did not start";
    ASSERT_EQ(xorg.run({"xrandr", "--output", "DUMMY0", "--primary"}), 0);
    becomeASessionOfItsOwn(data.path());
    constexpr std::uint32_t glasses = 71;
    const std::uint32_t other = platform::DrmDisplayRegistry::derivedDisplayNumber("DUMMY1");
    const std::string placement = "\"id:" + std::to_string(other) +
                                  " origin:(-1280,0)\" \"id:" + std::to_string(glasses) + " origin:(0,0)\"";
    std::string output;
    EXPECT_EQ(xorg.run({emulation, "run", (data.path() / "machine").string(), machine,
                        std::getenv("INDEPENDENT_HOST"), std::getenv("VEYRA_PLUGINS"), "list", "k7",
                        "capture", data.path().string(), "centers", "place", placement, "list"},
                       &output),
              0)
        << output;

    const auto ids = displayIds(firstAnswer(output, "displays"));
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{glasses, other})) << output;
    const auto lists = answers(output, "list");
    ASSERT_EQ(lists.size(), 2u) << output;
    const auto listed = listedIds(lists[0]);
    EXPECT_EQ(std::set<std::uint32_t>(listed.begin(), listed.end()),
              std::set<std::uint32_t>(ids.begin(), ids.end()))
        << lists[0];
    EXPECT_NE(lists[0].find("{\"displayID\":71,\"resH\":1920,\"resV\":1080,\"originX\":0,\"originY\":0}"),
              std::string::npos)
        << lists[0];
    EXPECT_EQ(firstAnswer(output, "k7"), "71") << output;
    EXPECT_EQ(firstAnswer(output, "frame 71"), "1920x1080") << output;
    EXPECT_EQ(firstAnswer(output, "center 71"), "960.0,540.0 display 71") << output;
    // Placed by the connector's number: read back from the server, the glasses' output right of the other.
    const std::string randr = xorg.xrandr();
    EXPECT_NE(randr.find("DUMMY0 connected primary 1920x1080+1280+0"), std::string::npos) << randr;
    EXPECT_NE(randr.find("DUMMY1 connected 1280x1024+0+0"), std::string::npos) << randr;
    EXPECT_NE(lists[1].find("{\"displayID\":" + std::to_string(other) +
                            ",\"resH\":1280,\"resV\":1024,\"originX\":-1280,\"originY\":0}"),
              std::string::npos)
        << lists[1];
}

}  // namespace
}  // namespace lumora::capture
