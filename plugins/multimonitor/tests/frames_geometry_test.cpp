/*
 * Checks the arithmetic that places snapped windows and the overlay they are dropped on, with
 * plain numbers and no window system. Layout tests turn a layout id, a zero-based style index and
 * a work area into a rectangle, in a form whose y grows upwards and one whose y grows downwards.
 * Overlay tests combine an origin from frameEventOrigin with window-relative targets from
 * overlayGeometry to get screen positions. targetAt answers with an index into those targets, so
 * their order matters as much as their rectangles. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "frames/layout_geometry.h"
#include "frames/overlay_geometry.h"

namespace lumora::multimonitor {
namespace {

TEST(LayoutGeometry, FrameTable) {
    const ScreenInfo full{1, 0, 25, 1920, 1055};
    // The flag picks the form of y: true counts up from the bottom, false down from the top of the
    // 1080-high main screen. The same area starts at 25 in one and at 1080 - (25 + 1055) = 0 in
    // the other.
    EXPECT_EQ(frameRect(full, 14, 0, true, 1080), (Rect{0, 25, 1920, 1055}));
    EXPECT_EQ(frameY(full, 14, 0, false, 1080), 0);
    // Layout 11 splits the width in thirds, so its middle frame is 1800 / 3 = 600 wide and starts
    // at 600.
    EXPECT_EQ(frameWidth(11, 1, 1800), 600);
    EXPECT_EQ(frameX(11, 1, 0, 1800), 600);
    const ScreenInfo rows{1, 0, 0, 1600, 900};
    // The middle of three 300-high rows has the same y in both forms, since 900 - (300 + 300) =
    // 300.
    EXPECT_DOUBLE_EQ(*frameY(rows, 12, 1, true, 900), 300);
    EXPECT_DOUBLE_EQ(*frameY(rows, 12, 1, false, 900), 300);
    const ScreenInfo above{2, 0, 1080, 1920, 1080};
    // A screen above the main one gives negative y in the downward form: the lower half spans 1080
    // to 1620 upwards, and 1080 - 1620 = -540.
    EXPECT_EQ(frameY(above, 1, 1, false, 1080), -540);
    // Layout ids run from 1 to 14; the ids just outside give no value rather than a clamped one.
    for (std::int64_t id : {0, 15}) {
        EXPECT_EQ(frameWidth(id, 0, 100), std::nullopt);
        EXPECT_EQ(frameHeight(id, 0, 100), std::nullopt);
        EXPECT_EQ(frameX(id, 0, 0, 100), std::nullopt);
        EXPECT_EQ(frameY(full, id, 0, true, 1080), std::nullopt);
    }
    EXPECT_EQ(frameStyle(2, 2), std::nullopt);
    EXPECT_EQ(multiFrameLayouts().size(), 14u);
}

// Three checks together prove a tiling: frames stay inside the area, no two overlap, and their
// areas add up to the whole. Any one alone would let a gap or a double cover through.
TEST(LayoutGeometry, EveryLayoutTilesTheWorkAreaAndBothFormsMirror) {
    // The area starts away from 0,0, so a formula that forgets the screen's offset fails here.
    const ScreenInfo screen{1, 100, 40, 1800, 1020};
    const double m = 1080;
    std::size_t frames = 0;
    for (const auto& layout : multiFrameLayouts()) {
        SCOPED_TRACE(layout.id);
        double area = 0;
        std::vector<Rect> rects;
        for (std::size_t i = 0; i < layout.styles.size(); ++i, ++frames) {
            const auto up = *frameRect(screen, layout.id, static_cast<std::int64_t>(i), true, m);
            const auto down = *frameRect(screen, layout.id, static_cast<std::int64_t>(i), false, m);
            // Flipping swaps the edges: the downward y is measured to the frame's top, which is
            // up.y + up.height in the upward form.
            EXPECT_NEAR(down.y, m - (up.y + up.height), 1e-9);
            EXPECT_GE(up.x, screen.x - 1e-9);
            EXPECT_LE(up.x + up.width, screen.x + screen.width + 1e-9);
            EXPECT_GE(up.y, screen.y - 1e-9);
            EXPECT_LE(up.y + up.height, screen.y + screen.height + 1e-9);
            area += up.width * up.height;
            rects.push_back(up);
        }
        for (std::size_t a = 0; a < rects.size(); ++a) {
            for (std::size_t b = a + 1; b < rects.size(); ++b) {
                const double w = std::min(rects[a].x + rects[a].width, rects[b].x + rects[b].width) -
                                 std::max(rects[a].x, rects[b].x);
                const double h = std::min(rects[a].y + rects[a].height, rects[b].y + rects[b].height) -
                                 std::max(rects[a].y, rects[b].y);
                // Neighbours that share an edge have an extent of about 0 in one direction, so an
                // overlap needs both extents above the rounding tolerance.
                EXPECT_FALSE(w > 1e-6 && h > 1e-6) << "frames " << a << " and " << b << " overlap";
            }
        }
        EXPECT_NEAR(area, screen.width * screen.height, 1e-3);
    }
    EXPECT_EQ(frames, 35u);
}

TEST(LayoutGeometry, ScreenFilterDropsGlassesOnlyBesideAVirtualScreen) {
    const std::vector<ScreenDescription> noVirtual{{"K7", {}, {}}, {"Studio Display", {}, {}}};
    EXPECT_EQ(availableScreens(noVirtual).size(), 2u);
    // The lower-case name shows that the match ignores case; the same device stays in the list
    // above, which has no virtual screen.
    const std::vector<ScreenDescription> withVirtual{
        {"Virtual Screen 1", {}, {}}, {"k7", {}, {}}, {"Studio Display", {}, {}}};
    const auto kept = availableScreens(withVirtual);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].name, "Virtual Screen 1");
    EXPECT_EQ(kept[1].name, "Studio Display");
    const auto infos = screenInfos(
        {{"A", {0, 0, 1920, 1080}, {0, 25, 1920, 1055}}, {"B", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}}},
        1080);
    // The second rectangle, the usable area, is what gets converted, and ids count from 1 in list
    // order. Here y is 1080 - (25 + 1055) = 0; for B it is 1080 - (0 + 1440) = -360.
    EXPECT_EQ(infos[0], (ScreenInfo{1, 0, 0, 1920, 1055}));
    EXPECT_EQ(infos[1], (ScreenInfo{2, 1920, -360, 2560, 1440}));
}

TEST(LayoutDrawings, TableRowsAndCorners) {
    const auto seven = drawingOf(7);
    ASSERT_EQ(seven.size(), 3u);
    EXPECT_EQ(seven[0].rect, (Rect{0, 0, 64, 45}));
    // Corners are a bit set naming those that lie on the drawing's outside: 1 is top left, 4 is
    // bottom left, and the full-height right column has both right corners, 2 + 8 = 10. Middle
    // strips, as in layouts 11 and 12, have none.
    EXPECT_EQ(seven[0].corners.rawValue, 1);
    EXPECT_EQ(seven[1].rect, (Rect{0, 47, 64, 45}));
    EXPECT_EQ(seven[1].corners.rawValue, 4);
    EXPECT_EQ(seven[2].rect, (Rect{66, 0, 64, 92}));
    EXPECT_EQ(seven[2].corners.rawValue, 10);
    EXPECT_EQ(drawingOf(11)[1].corners.rawValue, 0);
    EXPECT_EQ(drawingOf(12)[1].corners.rawValue, 0);
    // Every drawing is 130 wide and has one rectangle per frame of its layout.
    for (std::int64_t id = 1; id <= 13; ++id) {
        SCOPED_TRACE(id);
        const auto rects = drawingOf(id);
        // The layout table must stay ordered by id, because id - 1 is used as the index.
        EXPECT_EQ(rects.size(), multiFrameLayouts()[static_cast<std::size_t>(id - 1)].styles.size());
        double right = 0;
        for (const auto& r : rects) right = std::max(right, r.rect.x + r.rect.width);
        EXPECT_EQ(right, kDrawingWidth);
    }
}

TEST(LayoutDrawings, RoundedPathForCornerSets) {
    using K = PathElement::Kind;
    auto arcs = [](const std::vector<PathElement>& path) {
        return std::count_if(path.begin(), path.end(), [](const auto& e) { return e.kind == K::arc; });
    };
    const Rect r{0, 0, 100, 50};
    const auto plain = roundedRectanglePath(r, 5, {0});
    EXPECT_EQ(arcs(plain), 0);
    EXPECT_EQ(plain.front().kind, K::move);
    EXPECT_EQ(plain.back().kind, K::close);
    const auto left = roundedRectanglePath(r, 5, {5});
    EXPECT_EQ(arcs(left), 2);
    const auto all = roundedRectanglePath(r, 5, {15});
    // Stops the test here if arcs are missing, before the elements are indexed below.
    ASSERT_EQ(arcs(all), 4);
    EXPECT_EQ(all[1].x, 5);  // top-left arc centred r in from both edges
    EXPECT_EQ(all[1].y, 5);
    // At angle pi the arc begins at x = 5 - 5 = 0, on the left edge.
    EXPECT_DOUBLE_EQ(all[1].startAngle, std::numbers::pi);
}

TEST(OverlayGeometry, PlacementOfTheFrameEventWindow) {
    const Rect screen{0, 0, 1920, 1080};
    // Its tiles 240 below the start, the start's line 100 px into the window's free left side (the tiles
    // towards the screen's middle).
    EXPECT_EQ(frameEventOrigin({500, 300}, screen, 2), (Point{400, 540}));
    // The placement is mirrored past x = 960: the window for two screens is five 134 px columns,
    // 670 wide, and 430 + 670 = 1100 puts its right edge 100 beyond the start.
    EXPECT_EQ(frameEventOrigin({1000, 300}, screen, 2), (Point{430, 540})) << "right of the middle";
    EXPECT_EQ(frameEventOrigin({50, 300}, screen, 2).x, 0) << "kept on the screen";
    // No room below: the tiles' row ends 240 above the start.
    EXPECT_EQ(frameEventOrigin({500, 900}, screen, 2), (Point{400, 553}));
    EXPECT_EQ(frameEventOrigin({500, 1980}, {0, 1080, 1920, 1080}, 2), (Point{400, 1633})) << "a lower screen";
    // Room neither below nor above: beside the start, the row level with it.
    EXPECT_EQ(frameEventOrigin({500, 200}, {0, 0, 1920, 400}, 2), (Point{539, 146.5}));
    EXPECT_EQ(frameEventOrigin({1500, 200}, {0, 0, 1920, 400}, 2), (Point{791, 146.5}));
    // Wider than the screen: within it from its left edge.
    EXPECT_EQ(frameEventOrigin({300, 700}, {0, 0, 600, 1080}, 3).x, 0);
}

// Wherever a drag begins on a screen of a usual size, every tile lies beyond a plain move of the window
// from there, and the lines straight down and up from the start pass beside the tiles.
TEST(OverlayGeometry, EveryTileLiesBeyondAPlainDragFromTheStart) {
    const Rect screens[] = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {0, 0, 1920, 1200}, {0, 0, 2560, 1440}};
    for (std::int64_t count = 1; count <= 4; ++count) {
        for (const Rect& screen : screens) {
            for (double fx = 0.02; fx < 1; fx += 0.12) {
                for (double fy = 0.02; fy < 1; fy += 0.12) {
                    const Point start{screen.x + fx * screen.width, screen.y + fy * screen.height};
                    SCOPED_TRACE(::testing::Message() << count << " screens, start " << start.x << "," << start.y
                                                      << " on " << screen.width << "x" << screen.height);
                    const Point origin = frameEventOrigin(start, screen, count);
                    // The origin is computed from the screen count alone, so the bounds below also
                    // prove that it leaves room for a panel with three favourites.
                    const auto geometry = overlayGeometry(count, {0, 1, 12}, 1);
                    EXPECT_GE(origin.x, screen.x);
                    EXPECT_LE(origin.x + geometry.width, screen.x + screen.width);
                    EXPECT_GE(origin.y, screen.y);
                    EXPECT_LE(origin.y + geometry.height, screen.y + screen.height);
                    for (const auto& t : geometry.targets) {
                        // Favourites are left out, as they can be hit only while their panel is
                        // shown.
                        if (t.type == FrameEventType::layout) continue;
                        const double left = origin.x + t.rect.x, top = origin.y + t.rect.y;
                        // The gap to the tile along one axis, 0 when the start is within its span.
                        // For two screens and a start at 500,300 the first tile is 101 across and
                        // 240 down, about 260 away.
                        const double dx = std::max({left - start.x, 0.0, start.x - (left + t.rect.width)});
                        const double dy = std::max({top - start.y, 0.0, start.y - (top + t.rect.height)});
                        EXPECT_GE(std::hypot(dx, dy), kPlainDragReach);
                        // Above or below the start: its vertical line runs beside the tile.
                        if (dy > 0) {
                            EXPECT_FALSE(start.x >= left && start.x < left + t.rect.width);
                        }
                    }
                }
            }
        }
    }
}

// Columns are half-open: with two screens the first covers 201 up to but not including 335, where
// the second begins. Otherwise one point would match two tiles.
TEST(OverlayGeometry, APointOnTheEdgeBetweenTwoColumnsIsInOneOfThemOnly) {
    const auto geometry = overlayGeometry(2, {}, 1);
    // Targets go screen by screen, tile then strip, so index 2 is the second screen's tile.
    const auto& second = geometry.targets[2];
    EXPECT_EQ(targetAt(geometry, {second.rect.x, 40}, false), 2u) << "the left edge is the column's own";
    EXPECT_EQ(targetAt(geometry, {second.rect.x - 0.5, 40}, false), 0u);
    EXPECT_EQ(targetAt(geometry, {geometry.targets[0].rect.x, kMainHeight}, false), 1u) << "the strip's top";
}

TEST(OverlayGeometry, ColumnsPanelAndShift) {
    const auto one = overlayGeometry(1, {0, 1, 12}, 1);
    EXPECT_EQ(one.width, 4 * 134);
    EXPECT_EQ(one.panel.width, 435);
    EXPECT_DOUBLE_EQ(one.panel.x + one.panel.width / 2, one.width / 2) << "one screen: never shifted";
    std::vector<std::int64_t> layouts;
    for (const auto& t : one.targets) {
        // A layout adds one target per frame, so repeats in a row are collapsed. Favourites are
        // zero-based indexes, hence {0, 1, 12} comes out as ids 1, 2 and 13.
        if (t.type == FrameEventType::layout && (layouts.empty() || layouts.back() != t.layoutID)) {
            layouts.push_back(t.layoutID);
        }
    }
    EXPECT_EQ(layouts, (std::vector<std::int64_t>{1, 2, 13}));
    EXPECT_EQ(one.targets[0].type, FrameEventType::main);
    // One column is centred in the four-column window: (536 - 134) / 2 = 201.
    EXPECT_EQ(one.targets[0].rect, (Rect{201, 0, 134, 80}));
    EXPECT_EQ(one.targets[1].rect, (Rect{201, 80, 134, 27}));

    const auto three = overlayGeometry(3, {0}, 3);
    // The panel follows the hovered column, and the third of three is one column right of the
    // centre.
    EXPECT_DOUBLE_EQ(three.panel.x + three.panel.width / 2, three.width / 2 + 134);
    for (const auto& t : three.targets) {
        if (t.type == FrameEventType::layout) {
            // Layout targets carry the hovered screen's id, which tells a drop where to go.
            EXPECT_EQ(t.frameID, 3);
        }
    }
}

// Following an outer column could push a wide panel over the window's edge, so keeping it inside
// takes precedence over centring it.
TEST(OverlayGeometry, TheFavouritesPanelStaysInsideTheWindow) {
    const std::vector<std::set<std::int64_t>> favouriteSets{{0}, {0, 1}, {0, 1, 12}, {3, 7, 9}};
    for (std::int64_t screens = 1; screens <= 5; ++screens) {
        for (std::int64_t hovered = 1; hovered <= screens; ++hovered) {
            for (const auto& favourites : favouriteSets) {
                SCOPED_TRACE(::testing::Message() << screens << " screens, strip " << hovered << ", "
                                                  << favourites.size() << " favourites");
                const auto geometry = overlayGeometry(screens, favourites, hovered);
                EXPECT_GE(geometry.panel.x, 0);
                EXPECT_LE(geometry.panel.x + geometry.panel.width, geometry.width);
                for (const auto& t : geometry.targets) {
                    EXPECT_GE(t.rect.x, 0);
                    EXPECT_LE(t.rect.x + t.rect.width, geometry.width);
                }
            }
        }
    }
    // Where it fits, the panel still sits under the hovered column.
    const auto three = overlayGeometry(3, {0, 1, 12}, 1);
    EXPECT_DOUBLE_EQ(three.panel.x + three.panel.width / 2, three.width / 2 - 134);
}

TEST(OverlayGeometry, HitTestingWalksInOrderAndSkipsAHiddenPanel) {
    const auto geometry = overlayGeometry(2, {1}, 2);
    const auto& main2 = geometry.targets[2];
    EXPECT_EQ(targetAt(geometry, {main2.rect.x + 1, main2.rect.y + 1}, false), 2u);
    const auto& layoutTarget = geometry.targets.back();
    const Point inLayout{layoutTarget.rect.x + 1, layoutTarget.rect.y + 1};
    // The same point gives no target or the last one, depending only on the flag that says whether
    // the panel is shown.
    EXPECT_EQ(targetAt(geometry, inLayout, false), std::nullopt);
    EXPECT_EQ(targetAt(geometry, inLayout, true), geometry.targets.size() - 1);
    EXPECT_EQ(targetAt(geometry, {1, 1}, true), std::nullopt) << "outside every target";
}

}  // namespace
}  // namespace lumora::multimonitor
