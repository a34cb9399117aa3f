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

// Two 1920 x 1080 screens side by side: a dock's strut narrows only the screen it falls on, within
// the window manager's work area.
TEST(X11WindowGeometry, EachScreensWorkAreaLeavesOutTheDocksOnIt) {
    const WindowFrame left{0, 0, 1920, 1080};
    const WindowFrame right{1920, 0, 1920, 1080};
    const WindowStrut bottomOfLeft{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1919};
    const WindowStrut topOfRight{0, 0, 24, 0, 0, 0, 0, 0, 1920, 3839, 0, 0};
    const WindowStrut fullTop{0, 0, 20, 0, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF};
    struct Case {
        const char* what;
        WindowFrame screen;
        std::optional<WindowFrame> workArea;
        std::vector<WindowStrut> struts;
        WindowFrame expected;
    };
    const std::vector<Case> cases{
        {"no dock", left, std::nullopt, {}, left},
        {"a bottom panel on the left screen", left, std::nullopt, {bottomOfLeft}, {0, 0, 1920, 1050}},
        {"... leaves the right one whole", right, std::nullopt, {bottomOfLeft}, right},
        {"a top panel on the right screen", right, std::nullopt, {topOfRight}, {1920, 24, 1920, 1056}},
        {"a panel along the whole top", right, std::nullopt, {fullTop}, {1920, 20, 1920, 1060}},
        {"the window manager's work area", left, WindowFrame{0, 21, 3840, 1059}, {}, {0, 21, 1920, 1059}},
        {"both", left, WindowFrame{0, 21, 3840, 1059}, {bottomOfLeft}, {0, 21, 1920, 1029}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(workAreaOfScreen(c.screen, c.workArea, c.struts, 3840, 1080), c.expected);
    }
}
