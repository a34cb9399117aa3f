// The X11 frame reader against an X server of the test's own: what the server's DAMAGE says about the
// reader's rectangle, and what a reader without it, or with the server gone, says. And who else that
// server lets in.
#include <gtest/gtest.h>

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
