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

// Two 1920 x 1080 screens side by side: a dock's strut narrows only the screen it lies on; the window
// manager's one work area counts only where no dock names a strut.
TEST(X11WindowGeometry, EachScreensWorkAreaLeavesOutTheDocksOnIt) {
    const WindowFrame left{0, 0, 1920, 1080};
    const WindowFrame right{1920, 0, 1920, 1080};
    const DockStrut bottomOfLeft{{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1919}, WindowFrame{0, 1050, 1920, 30}};
    const DockStrut topOfRight{{0, 0, 24, 0, 0, 0, 0, 0, 1920, 3839, 0, 0}, WindowFrame{1920, 0, 1920, 24}};
    const DockStrut fullTop{{0, 0, 20, 0, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF}, std::nullopt};
    // _NET_WM_STRUT only: its band spans the bottom edge of both, its dock lies on the left one.
    const DockStrut plainBottomOfLeft{{0, 0, 0, 40, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF},
                                      WindowFrame{0, 1040, 800, 40}};
    // A bar along the inner edge of the right screen: its width counts from the root's left edge.
    const DockStrut leftOfRight{{1970, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0}, WindowFrame{1920, 0, 50, 1080}};
    const WindowFrame managersArea{0, 0, 3840, 1050};  // cut by the left screen's panel across both
    struct Case {
        const char* what;
        WindowFrame screen;
        std::optional<WindowFrame> workArea;
        std::vector<DockStrut> struts;
        WindowFrame expected;
    };
    const std::vector<Case> cases{
        {"no dock", left, std::nullopt, {}, left},
        {"a bottom panel on the left screen", left, std::nullopt, {bottomOfLeft}, {0, 0, 1920, 1050}},
        {"... leaves the right one whole", right, std::nullopt, {bottomOfLeft}, right},
        {"... though the window manager cut it there", right, managersArea, {bottomOfLeft}, right},
        {"... and the left one by the panel alone", left, managersArea, {bottomOfLeft}, {0, 0, 1920, 1050}},
        {"a top panel on the right screen", right, std::nullopt, {topOfRight}, {1920, 24, 1920, 1056}},
        {"a panel along the whole top", right, std::nullopt, {fullTop}, {1920, 20, 1920, 1060}},
        {"a plain strut on the left screen", left, std::nullopt, {plainBottomOfLeft}, {0, 0, 1920, 1040}},
        {"... not on the right one", right, std::nullopt, {plainBottomOfLeft}, right},
        {"a bar on the right screen's inner edge", right, std::nullopt, {leftOfRight}, {1970, 0, 1870, 1080}},
        {"... not on the left screen", left, std::nullopt, {leftOfRight}, left},
        {"no dock: the window manager's work area", left, WindowFrame{0, 21, 3840, 1059}, {},
         {0, 21, 1920, 1059}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(workAreaOfScreen(c.screen, c.workArea, c.struts, 3840, 1080), c.expected);
    }
}

// The one correction after the window manager answered a move: only a frame's widths misreckoned is
// made up for; never a size larger than the frame asked for, never a wrapped one.
TEST(X11WindowGeometry, AMoveIsCorrectedOnlyByAFramesWidthsAndNeverPastItsFrame) {
    // A 1920x1080 frame asked for with extents 4, 4, 21, 4: the client at 1924,21 sized 1912x1055.
    const ClientRequest sent{{1924, 21}, {1912, 1055}};
    const WindowFrame wanted{1920, 0, 1920, 1080};
    const WindowFrame before{581, 250, 642, 425};
    struct Case {
        const char* what;
        WindowFrame placed;
        bool fixedSize;
        std::optional<ClientRequest> expected;
    };
    const std::vector<Case> cases{
        {"placed as asked", wanted, false, std::nullopt},
        {"not moved at all", before, false, std::nullopt},
        {"placed by other extents than it reports", {1916, -17, 1920, 1080}, false,
         ClientRequest{{1928, 38}, {1912, 1055}}},
        {"its frame drawn smaller than reported", {1920, 0, 1912, 1072}, false,
         ClientRequest{{1924, 21}, {1920, 1063}}},
        {"... and larger: never past the frame asked for", {1920, 0, 1940, 1100}, false,
         ClientRequest{{1924, 21}, {1892, 1035}}},
        // A frame read before the window manager answered, as a loaded one can leave it: moved by the
        // drag, not yet sized by the move (once 3198x1735+1920+0 after a correction by it).
        {"a frame it did not choose for this move", {1920, 0, 642, 425}, false, std::nullopt},
        {"a height far beyond the frame (once wrapped to 65518)", {1920, 0, 1920, 1617}, false,
         std::nullopt},
        {"a window of one size keeps it", {1916, -17, 1920, 1080}, true, ClientRequest{{1928, 38}, {1912, 1055}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto corrected = correctedMove(sent, wanted, before, c.placed, c.fixedSize);
        EXPECT_EQ(corrected, c.expected);
        if (corrected) {
            EXPECT_LE(corrected->size.width, wanted.width);
            EXPECT_LE(corrected->size.height, wanted.height);
            EXPECT_GE(corrected->size.height, 1);
        }
    }
    // A tiny frame asked for: never below 1 x 1.
    const auto tiny = correctedMove({{10, 10}, {1, 1}}, {0, 0, 8, 20}, before, {0, 0, 40, 60}, false);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->size, (WindowSize{1, 1}));
}
