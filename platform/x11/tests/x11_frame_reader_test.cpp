// The X11 frame reader against an X server of the test's own: what the server's DAMAGE says about the
// reader's rectangle, what a reader without it, or with the server gone, says, and how it learns of
// the pointer moved by another client. And who else that server lets in.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "lumora/platform/x11/x11_screen_capture.h"
#include "lumora/x_test_painter.h"
#include "lumora/x_test_server.h"

namespace lumora::platform {
namespace {

using testing::XTestPainter;
using testing::XTestServer;

constexpr std::uint32_t kPaintColour = 0x2060A0;

std::unique_ptr<X11FrameReader> readerOf(const XTestServer& server) {
    std::string error;
    auto reader = X11FrameReader::open(server.display(), {0, 0, 100, 100}, true, error);
    EXPECT_TRUE(reader) << error;
    return reader;
}

// Each read is a round trip: once it returns, the notices of what was drawn before it have arrived.
TEST(X11FrameReaderTest, OnlyDrawingOnTheRectangleMarksIt) {
    const XTestServer server("640x480x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const auto reader = readerOf(server);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->tracksDamage());
    EXPECT_TRUE(reader->mayHaveChanged()) << "the first read is due";
    std::string failure;
    ASSERT_TRUE(reader->read(failure)) << failure;

    XTestPainter painter(server.display());
    painter.paint(300, 300, 50, 50, kPaintColour);
    ASSERT_TRUE(reader->read(failure)) << failure;
    EXPECT_FALSE(reader->mayHaveChanged()) << "drawn elsewhere";

    painter.paint(90, 90, 50, 50, kPaintColour);  // over the rectangle's corner
    ASSERT_TRUE(reader->read(failure)) << failure;
    EXPECT_TRUE(reader->mayHaveChanged()) << "drawn on the rectangle";
    ASSERT_TRUE(reader->read(failure)) << failure;
    EXPECT_FALSE(reader->mayHaveChanged()) << "nothing drawn since the last read";
}

TEST(X11FrameReaderTest, WithoutDamageOrWithTheServerGoneEveryLookReads) {
    auto server =
        std::make_unique<XTestServer>("640x480x24", std::vector<std::string>{"-extension", "DAMAGE"});
    ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
    const auto reader = readerOf(*server);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->tracksDamage());
    std::string failure;
    ASSERT_TRUE(reader->read(failure)) << failure;
    EXPECT_TRUE(reader->mayHaveChanged());

    server.reset();  // ended and reaped
    EXPECT_TRUE(reader->mayHaveChanged()) << "so that the read says why";
    EXPECT_EQ(reader->read(failure), nullptr);
    EXPECT_EQ(failure, "the connection to the X server ended");
}

// Another client warps the pointer onto the rectangle, over a window that takes the pointer's motion
// itself as an application's does (so the root hears of no motion there): the reader is told, and its
// next read draws the pointer at the new place.
TEST(X11FrameReaderTest, APointerWarpedByAnotherClientChangesTheRectangleAndIsDrawnThere) {
    const XTestServer server("640x480x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const auto reader = readerOf(server);
    ASSERT_TRUE(reader);
    reader->drawPointer(true);

    xcb_connection_t* other = xcb_connect(server.display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    const auto roundTrip = [other] {
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    };
    xcb_warp_pointer(other, XCB_NONE, screen->root, 0, 0, 0, 0, 400, 400);
    const xcb_window_t window = xcb_generate_id(other);
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_POINTER_MOTION};
    xcb_create_window(other, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(other, window);
    roundTrip();
    std::string failure;
    EXPECT_TRUE(XTestServer::waitFor([&] { return reader->read(failure) && !reader->mayHaveChanged(); }))
        << "the window drawn and the first warp told: " << failure;

    xcb_warp_pointer(other, XCB_NONE, screen->root, 0, 0, 0, 0, 50, 50);
    roundTrip();
    EXPECT_TRUE(XTestServer::waitFor([&] { return reader->mayHaveChanged(); })) << "told of the warp";
    const std::uint8_t* pixels = reader->read(failure);
    ASSERT_TRUE(pixels) << failure;
    int drawn = 0, elsewhere = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const std::uint8_t* pixel = pixels + (y * 100 + x) * 4;
            if (pixel[0] == 0xFF && pixel[1] == 0xFF && pixel[2] == 0xFF) continue;
            ++drawn;
            elsewhere += std::abs(x - 50) > 32 || std::abs(y - 50) > 32;
        }
    }
    EXPECT_GT(drawn, 0) << "the pointer on the white window";
    EXPECT_EQ(elsewhere, 0);
    xcb_disconnect(other);
}

// The servers of the tests take only clients with this process's cookie: its own and its children's.
// Another program that names the same display number is turned away instead of drawing on the screen.
TEST(XTestServerTest, TakesOnlyThisProcessAndItsChildren) {
    const XTestServer first("640x480x24"), second("320x240x24");
    ASSERT_FALSE(first.display().empty() || second.display().empty()) << "Xvfb did not start";
    for (const XTestServer* server : {&first, &second}) {
        EXPECT_TRUE(XTestServer::acceptsClients(server->display()));
        EXPECT_EQ(server->run({"xprop", "-root", "-len", "0"}), 0);
        EXPECT_NE(server->run({"env", "XAUTHORITY=/dev/null", "xprop", "-root", "-len", "0"}), 0);
    }
}

}  // namespace
}  // namespace lumora::platform
