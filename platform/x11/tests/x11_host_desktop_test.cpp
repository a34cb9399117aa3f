// The X11 desktop of the host application against an X server of the test's own; the pointer and the
// window are read back from the server with xdotool and xwininfo.
#include "lumora/platform/x11/x11_host_desktop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "lumora/x_test_server.h"

using namespace lumora::platform;

namespace {

// Two displays side by side on the 1920 × 1080 screen; the second is the glasses' "K7".
std::vector<DesktopDisplay> twoDisplays(const X11Connection&) {
    return {{7, {0, 0, 960, 1080}, "Main"}, {9, {960, 0, 960, 1080}, "K7"}};
}

// A top-level window of this process, as the host's own: _NET_WM_PID names it.
xcb_window_t createOwnWindow(xcb_connection_t* c, xcb_window_t root, int x, int y, int width, int height) {
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    if (atom)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::free(atom);
    return window;
}

void syncWith(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

class X11HostDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        connection_ = X11Connection::open(server_.display());
        ASSERT_TRUE(connection_);
        desktop_ = std::make_unique<X11HostDesktop>(connection_, &twoDisplays);
    }
    void TearDown() override {
        desktop_.reset();
        if (connection_) connection_->close();
    }

    // A number that a program printed after `label`, or -1.
    static long numberAfter(const std::string& text, const std::string& label) {
        std::smatch match;
        if (!std::regex_search(text, match, std::regex(label + "\\s*(-?[0-9]+)"))) return -1;
        return std::stol(match[1]);
    }

    lumora::testing::XTestServer server_;
    std::shared_ptr<X11Connection> connection_;
    std::unique_ptr<X11HostDesktop> desktop_;
};

TEST_F(X11HostDesktopTest, WarpedPointerIsWhereTheServerSaysAndWhereTheHostReadsIt) {
    const struct { double x, y; } cases[] = {{321, 654}, {0, 0}, {1919, 1079}, {960, 540}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        desktop_->warpPointer(c.x, c.y);
        std::string location;
        ASSERT_EQ(server_.run({"xdotool", "getmouselocation", "--shell"}, &location), 0);
        EXPECT_EQ(numberAfter(location, "X="), static_cast<long>(c.x));
        EXPECT_EQ(numberAfter(location, "Y="), static_cast<long>(c.y));
        const auto read = desktop_->pointerLocation();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->x, c.x);
        EXPECT_EQ(read->y, c.y);
    }
    // Moved by the user, read by the host.
    ASSERT_EQ(server_.xdotool({"mousemove", "1500", "20"}), 0);
    const auto moved = desktop_->pointerLocation();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->x, 1500);
    EXPECT_EQ(moved->y, 20);
}

TEST_F(X11HostDesktopTest, DisplaysAndScreensComeFromTheDisplaySource) {
    EXPECT_EQ(desktop_->activeDisplays(), (std::vector<std::uint32_t>{7, 9}));
    const auto second = desktop_->displayBounds(9);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->x, 960);
    EXPECT_EQ(second->width, 960);
    EXPECT_FALSE(desktop_->displayBounds(8));
    const auto screens = desktop_->screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[1].localizedName, "K7");
    EXPECT_EQ(screens[1].screenNumber, 9u);
    EXPECT_EQ(screens[1].frame.x, 960);
    EXPECT_EQ(screens[1].frame.y, 0);  // flipped about the main display, which has the same height

    // Without a source of its own: the registry's displays on the root window, else RandR's outputs.
    X11HostDesktop registryDesktop(connection_);
    const auto displays = registryDesktop.activeDisplays();
    ASSERT_FALSE(displays.empty());
    for (const auto id : displays) {
        const auto bounds = registryDesktop.displayBounds(id);
        ASSERT_TRUE(bounds);
        EXPECT_GE(bounds->x, 0);
        EXPECT_LE(bounds->x + bounds->width, 1920);
        EXPECT_LE(bounds->y + bounds->height, 1080);
    }
}

// The primary monitor right of another: the host's coordinates start at the primary's corner, the
// server's at the root's; the pointer and the bounds are turned between them.
TEST_F(X11HostDesktopTest, ThePrimaryDisplayIsTheMainOneWhereverTheRootPlacesIt) {
    X11HostDesktop desktop(connection_, [](const X11Connection&) {
        return std::vector<DesktopDisplay>{{3, {0, 0, 1280, 1024}, "Left"}, {4, {1280, 0, 640, 1080}, "Main", true}};
    });
    EXPECT_EQ(desktop.activeDisplays(), (std::vector<std::uint32_t>{4, 3})) << "the main display first";
    const auto main = desktop.displayBounds(4);
    const auto left = desktop.displayBounds(3);
    ASSERT_TRUE(main && left);
    EXPECT_EQ(main->x, 0);
    EXPECT_EQ(left->x, -1280);
    const auto screens = desktop.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].screenNumber, 4u);
    EXPECT_EQ(screens[0].frame.x, 0);
    EXPECT_EQ(screens[0].frame.y, 0);
    desktop.warpPointer(10, 20);
    std::string location;
    ASSERT_EQ(server_.run({"xdotool", "getmouselocation", "--shell"}, &location), 0);
    EXPECT_EQ(numberAfter(location, "X="), 1290);
    EXPECT_EQ(numberAfter(location, "Y="), 20);
    ASSERT_EQ(server_.xdotool({"mousemove", "5", "6"}), 0);
    const auto read = desktop.pointerLocation();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->x, -1275);
    EXPECT_EQ(read->y, 6);
}

TEST_F(X11HostDesktopTest, MainWindowIsTheProcessOwnWindowAndMovesToAScreen) {
    EXPECT_FALSE(desktop_->hasMainWindow());
    EXPECT_FALSE(desktop_->mainWindowScreen());

    xcb_connection_t* c = connection_->connection();
    const xcb_window_t window = createOwnWindow(c, connection_->root(), 100, 100, 300, 200);
    // Another program's window above it is not the host's.
    const xcb_window_t other = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, other, connection_->root(), 1000, 100, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, window);
    xcb_map_window(c, other);
    syncWith(c);

    ASSERT_TRUE(desktop_->hasMainWindow());
    EXPECT_EQ(desktop_->mainWindowScreen(), 0u);
    EXPECT_FALSE(desktop_->mainWindowIsFullScreen());

    // To the glasses' screen in screen coordinates (bottom-left origin): y 80 from the bottom.
    desktop_->setMainWindowFrame({1000, 80, 640, 480});
    std::string info;
    ASSERT_EQ(server_.run({"xwininfo", "-id", std::to_string(window)}, &info), 0);
    EXPECT_EQ(numberAfter(info, "Absolute upper-left X:"), 1000);
    EXPECT_EQ(numberAfter(info, "Absolute upper-left Y:"), 1080 - 80 - 480);
    EXPECT_EQ(numberAfter(info, "Width:"), 640);
    EXPECT_EQ(numberAfter(info, "Height:"), 480);
    EXPECT_EQ(desktop_->mainWindowScreen(), 1u);

    xcb_unmap_window(c, window);
    syncWith(c);
    EXPECT_FALSE(desktop_->hasMainWindow());
}

// Under a decorating window manager the window's frame, its decoration included, is what goes into the
// screen's visible frame: read back from the frame window's geometry and _NET_FRAME_EXTENTS.
TEST_F(X11HostDesktopTest, AManagedWindowMovedToAScreenFitsItsFrameIntoTheScreen) {
    ASSERT_TRUE(server_.startWindowManager());
    xcb_connection_t* c = connection_->connection();
    const xcb_window_t window = createOwnWindow(c, connection_->root(), 100, 100, 300, 200);
    xcb_map_window(c, window);
    syncWith(c);
    const auto decorated = [&] {
        std::string extents;
        return server_.run({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"}, &extents) == 0 &&
               extents.find(" = ") != std::string::npos;
    };
    // Decorated, then mapped again inside its frame.
    ASSERT_TRUE(lumora::testing::XTestServer::waitFor([&] { return decorated() && desktop_->hasMainWindow(); }))
        << "openbox did not manage the window";

    const auto screens = desktop_->screens();
    ASSERT_EQ(screens.size(), 2u);
    desktop_->setMainWindowFrame(screens[1].visibleFrame);
    const lumora::testing::XTestServer::Frame wanted{960, 0, 960, 1080};
    std::optional<lumora::testing::XTestServer::Frame> frame;
    EXPECT_TRUE(lumora::testing::XTestServer::waitFor([&] {
        frame = server_.outerFrame(window);
        return frame == wanted;
    })) << (frame ? std::to_string(frame->x) + "," + std::to_string(frame->y) + " " + std::to_string(frame->width) +
                        "x" + std::to_string(frame->height)
                  : std::string("no frame"));
    // The client inside it, less the decoration the window manager reports.
    std::string extents;
    ASSERT_EQ(server_.run({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"}, &extents), 0);
    int left = 0, right = 0, top = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(extents.c_str() + extents.find(" = ") + 3, "%d, %d, %d, %d", &left, &right, &top, &bottom), 4)
        << extents;
    const auto client = server_.xwininfo(window);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->x, 960 + left);
    EXPECT_EQ(client->y, top);
    EXPECT_EQ(client->width, 960 - left - right);
    EXPECT_EQ(client->height, 1080 - top - bottom);
    EXPECT_EQ(desktop_->mainWindowScreen(), 1u);
}

}  // namespace
