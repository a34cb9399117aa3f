// A host of the three bundles that is not ours (plain C, their public headers and dlopen only; it opens
// no desktop service) on an X server of the test's own with a window manager: the bundles open the
// session's services themselves, so its captures are the server's own picture of its screen, its main
// display is the server's screen and its pointer moves are the server's pointer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "independent_host_test.h"
#include "lumora/platform/paths.h"
#include "lumora/x_test_painter.h"
#include "lumora/x_test_server.h"

namespace lumora::capture {
namespace {

using namespace lumora::capture::testing;

class IndependentHostX11Test : public ::testing::Test {
protected:
    IndependentHostX11Test() : server_("2560x1440x24") {}

    void SetUp() override {
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        ASSERT_NE(std::getenv("INDEPENDENT_HOST"), nullptr);
        ASSERT_NE(std::getenv("VEYRA_PLUGINS"), nullptr);
        ASSERT_TRUE(server_.startWindowManager());
        // As a session of its own: no simulated screens, no session bus, no desktop of ours chosen.
        ::unsetenv("LUMORA_SIM_SCREENS");
        ::unsetenv("LUMORA_DESKTOP_BACKENDS");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("XDG_SESSION_TYPE", "x11", 1);
        ::setenv("LUMORA_DATA_DIR", data_.path().c_str(), 1);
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

TEST_F(IndependentHostX11Test, CapturesWhatTheServerShowsAndMovesItsPointer) {
    lumora::testing::XTestPainter painter(server_.display());
    painter.paint(100, 200, 300, 120, 0x2060A0);
    painter.paint(2000, 1300, 400, 100, 0xC04010);
    painter.paint(1270, 700, 20, 20, 0x30B050);

    const std::string output =
        host({"list", "veyra", "main", "k7", "capture", data_.path().string(), "mouse", "123", "456", "list"});
    EXPECT_EQ(firstAnswer(output, "capture"), "completed") << output;
    EXPECT_EQ(firstAnswer(output, "main"), "2560.0,1440.0") << output;
    EXPECT_EQ(firstAnswer(output, "k7"), "-1") << output;
    EXPECT_EQ(firstAnswer(output, "veyra").rfind("Hello World {\"count\":0", 0), 0u) << output;

    // Each display's frame is the server's own dump of its screen, pixel for pixel.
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
    std::size_t differing = 0;
    for (std::size_t i = 0; i < root->pixels.size(); ++i) differing += frame->pixels[i] != root->pixels[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(frame->at(150, 250), 0x2060A0u);
    EXPECT_EQ(frame->at(2100, 1350), 0xC04010u);

    // The pointer as the server has it.
    EXPECT_EQ(firstAnswer(output, "mouse"), "123.0,456.0 display " + std::to_string(ids[0])) << output;
    // The screens' listing numbers the display as capture and the pointer do, on every call.
    const auto lists = answers(output, "list");
    ASSERT_EQ(lists.size(), 2u) << output;
    for (const auto& list : lists) EXPECT_EQ(listedIds(list), ids) << output;
    std::string location;
    ASSERT_EQ(server_.run({"xdotool", "getmouselocation"}, &location), 0);
    EXPECT_EQ(location.rfind("x:123 y:456 ", 0), 0u) << location;
}

}  // namespace
}  // namespace lumora::capture
