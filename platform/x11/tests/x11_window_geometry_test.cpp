// The frame arithmetic of the X11 window control: what the window manager adds around a client and
// which client corner and size give the frame asked for.
#include <gtest/gtest.h>

#include "lumora/platform/x11/x11_window_control.h"

using namespace lumora::platform;

TEST(X11WindowGeometry, FramesAndClientRequestsAreEachOthersInverse) {
    struct Case {
        const char* what;
        ClientPlacement client;
        FrameExtents extents;
        WindowFrame frame;
    };
    const Case cases[] = {
        {"no window manager frame", {100, 50, 400, 300, 0}, {}, {100, 50, 400, 300}},
        {"a title bar and thin sides", {105, 75, 400, 300, 0}, {5, 5, 25, 5}, {100, 50, 410, 330}},
        {"a client border inside the frame", {108, 78, 400, 300, 3}, {5, 5, 25, 5}, {100, 50, 416, 336}},
        {"a screen left of the primary one", {-1915, 25, 800, 600, 0}, {5, 5, 25, 5}, {-1920, 0, 810, 630}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frameOfClient(c.client, c.extents), c.frame);
        // The request for that frame lands the client where it is now.
        const WindowPoint origin = clientOriginForFrame({c.frame.x, c.frame.y}, c.extents);
        EXPECT_EQ(origin,
                  (WindowPoint{double(c.client.x - c.client.border), double(c.client.y - c.client.border)}));
        EXPECT_EQ(clientSizeForFrame({c.frame.width, c.frame.height}, c.extents, c.client.border),
                  (WindowSize{double(c.client.width), double(c.client.height)}));
    }
    EXPECT_EQ(clientSizeForFrame({8, 20}, {5, 5, 25, 5}, 0), (WindowSize{1, 1})) << "never an empty window";
}

TEST(X11WindowGeometry, TheIdentifierIsTheClassOfWMClass) {
    using namespace std::string_literals;
    EXPECT_EQ(identifierOfWMClass("xterm\0XTerm\0"s), "XTerm");
    EXPECT_EQ(identifierOfWMClass("editor\0"s), "editor");
    EXPECT_EQ(identifierOfWMClass("editor"s), "editor") << "without its terminating NUL";
    EXPECT_EQ(identifierOfWMClass("editor\0\0"s), "editor");
    EXPECT_EQ(identifierOfWMClass(""), "");
}
