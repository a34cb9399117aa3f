/*
 * Works out the overlay's shape: which rectangles take a drop, how favourite layouts are drawn and
 * where the window opens. overlayGeometry puts a main and a sub tile per screen in a centred row
 * and places the favourites' drawings from the table in a panel below; targetAt then looks a point
 * up in that list. frameEventOrigin assumes the same window width and tile row when it keeps the
 * tiles away from the drag's start. Nothing here changes after it is built, so a new screen or
 * selection needs a new geometry.
 */
#include "frames/overlay_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumora::multimonitor {

// A row holds layout id, index of the frame, rectangle and rounded corners. As used here, corner
// bits 1, 2, 4 and 8 are top left, top right, bottom left and bottom right: a left half has 5, a
// right half 10, a middle third 0. The drawings span 130 x 92, except layout 12, which ends at 29
// + 2 + 29 + 2 + 29 = 91. The index becomes the drop's frame index, so it must agree with the
// layout's styles.
const std::vector<DrawingRectangle>& layoutDrawings() {
    // Neighbours 2 points apart; a rectangle rounds the corners that are corners of its drawing.
    static const std::vector<DrawingRectangle> table{
        {1, 0, {0, 0, 130, 45}, {3}},   {1, 1, {0, 47, 130, 45}, {12}}, {2, 0, {0, 0, 64, 92}, {5}},
        {2, 1, {66, 0, 64, 92}, {10}},  {3, 0, {0, 0, 85, 92}, {5}},    {3, 1, {87, 0, 43, 92}, {10}},
        {4, 0, {0, 0, 43, 92}, {5}},    {4, 1, {45, 0, 85, 92}, {10}},  {5, 0, {0, 0, 130, 60}, {3}},
        {5, 1, {0, 62, 130, 30}, {12}}, {6, 0, {0, 0, 130, 30}, {3}},   {6, 1, {0, 32, 130, 60}, {12}},
        {7, 0, {0, 0, 64, 45}, {1}},    {7, 1, {0, 47, 64, 45}, {4}},   {7, 2, {66, 0, 64, 92}, {10}},
        {8, 0, {0, 0, 64, 92}, {5}},    {8, 1, {66, 0, 64, 45}, {2}},   {8, 2, {66, 47, 64, 45}, {8}},
        {9, 0, {0, 0, 130, 45}, {3}},   {9, 1, {0, 47, 64, 45}, {4}},   {9, 2, {66, 47, 64, 45}, {8}},
        {10, 0, {0, 0, 64, 45}, {1}},   {10, 1, {66, 0, 64, 45}, {2}},  {10, 2, {0, 47, 130, 45}, {12}},
        {11, 0, {0, 0, 42, 92}, {5}},   {11, 1, {44, 0, 42, 92}, {0}},  {11, 2, {88, 0, 42, 92}, {10}},
        {12, 0, {0, 0, 130, 29}, {3}},  {12, 1, {0, 31, 130, 29}, {0}}, {12, 2, {0, 62, 130, 29}, {12}},
        {13, 0, {0, 0, 64, 45}, {1}},   {13, 1, {0, 47, 64, 45}, {4}},  {13, 2, {66, 0, 64, 45}, {2}},
        {13, 3, {66, 47, 64, 45}, {8}},
    };
    return table;
}

// Keeps the table's order. An id without rows gives an empty list, from which overlayGeometry
// makes no targets.
std::vector<DrawingRectangle> drawingOf(std::int64_t layoutID) {
    std::vector<DrawingRectangle> rectangles;
    for (const auto& r : layoutDrawings()) {
        if (r.layoutID == layoutID) rectangles.push_back(r);
    }
    return rectangles;
}

// Goes clockwise from the top left with y downwards, where the angle pi points left and 3 * pi / 2
// points up. The radius should be at most half the shorter side, or the arcs of neighbouring
// corners overlap.
std::vector<PathElement> roundedRectanglePath(const Rect& rect, double r, Corners corners) {
    using K = PathElement::Kind;
    constexpr double pi = std::numbers::pi;
    const double minX = rect.x, minY = rect.y, maxX = rect.x + rect.width, maxY = rect.y + rect.height;
    std::vector<PathElement> path{{K::move, minX, minY}};
    auto corner = [&](std::int64_t which, double cx, double cy, double from, double to, double px,
                      double py) {
        if (corners.contains(which)) {
            path.push_back({K::arc, cx, cy, r, from, to});
        } else {
            path.push_back({K::line, px, py});
        }
    };
    corner(Corners::topLeft, minX + r, minY + r, pi, 3 * pi / 2, minX, minY);
    // An edge stops r short of a rounded corner, where that corner's arc begins, and otherwise
    // runs to the corner itself: with maxX = 64 and r = 6 it ends at 58 or at 64.
    path.push_back({K::line, corners.contains(Corners::topRight) ? maxX - r : maxX, minY});
    corner(Corners::topRight, maxX - r, minY + r, 3 * pi / 2, 2 * pi, maxX, minY);
    path.push_back({K::line, maxX, corners.contains(Corners::bottomRight) ? maxY - r : maxY});
    corner(Corners::bottomRight, maxX - r, maxY - r, 0, pi / 2, maxX, maxY);
    path.push_back({K::line, corners.contains(Corners::bottomLeft) ? minX + r : minX, maxY});
    corner(Corners::bottomLeft, minX + r, maxY - r, pi / 2, pi, minX, maxY);
    path.push_back({K::close});
    return path;
}

// The order of the targets matters: main and sub of the first screen, then of the next, then the
// drawings, which with two screens start at index 4. The controller keeps these indices between
// calls for its highlight and for the targets under the pointer at opening.
OverlayGeometry overlayGeometry(std::int64_t screenCount, const std::set<std::int64_t>& favourites,
                                std::int64_t currentScreenID) {
    OverlayGeometry geometry;
    // Leaves one and a half columns free on each side: two screens give a window five columns wide
    // with the first tile at 1.5 columns. frameEventOrigin repeats this formula, so change both
    // together.
    geometry.width = static_cast<double>(screenCount + 3) * kColumnWidth;
    const double columnsLeft = (geometry.width - static_cast<double>(screenCount) * kColumnWidth) / 2;
    for (std::int64_t i = 0; i < screenCount; ++i) {
        const double x = columnsLeft + static_cast<double>(i) * kColumnWidth;
        geometry.targets.push_back({{x, 0, kColumnWidth, kMainHeight},
                                    FrameEventType::main,
                                    i + 1,
                                    kWholeScreenLayout,
                                    0,
                                    {Corners::topLeft | Corners::topRight}});
        geometry.targets.push_back({{x, kMainHeight, kColumnWidth, kSubHeight},
                                    FrameEventType::sub,
                                    i + 1,
                                    kWholeScreenLayout,
                                    0,
                                    {Corners::bottomLeft | Corners::bottomRight}});
    }
    std::vector<std::int64_t> shown;
    // Items outside 0 to 12 get no drawing.
    for (std::int64_t item = 0; item < kSelectableLayoutCount; ++item) {
        if (favourites.contains(item)) shown.push_back(item);
    }
    // Integer arithmetic as the panel rule gives it: under the hovered screen's column.
    const double shift =
        screenCount >= 2 ? static_cast<double>(currentScreenID - (screenCount + 1) / 2) * kColumnWidth : 0;
    const double panelTop = kMainHeight + kSubHeight + kStackSpacing;
    const double itemWidth = kDrawingWidth + 2 * kDrawingPadding;
    const double itemHeight = kDrawingHeight + 2 * kDrawingPadding;
    const double panelWidth = static_cast<double>(favourites.size()) * kPanelItemWidth;
    // There is one gap fewer than drawings. The empty case is split off because size() - 1 is
    // unsigned and would wrap.
    const double rowWidth = static_cast<double>(shown.size()) * itemWidth +
                            static_cast<double>(shown.empty() ? 0 : shown.size() - 1) * kStackSpacing;
    // Under the last screens' strips the shift would put the panel past the window's edge, where it is
    // cut off: the panel and its drawings stay inside the window (centred when wider than it).
    const double halfExtent = std::max(panelWidth, rowWidth) / 2;
    // With three screens the shift is -1, 0 or 1 column. With two it is 0 or 1, since (2 + 1) / 2
    // is 1 in integers.
    double centre = geometry.width / 2 + shift;
    // std::clamp requires its lower limit not to exceed the upper one, which fails for a panel or
    // row wider than the window.
    if (halfExtent * 2 <= geometry.width) {
        centre = std::clamp(centre, halfExtent, geometry.width - halfExtent);
    } else {
        centre = geometry.width / 2;
    }
    geometry.panel = {centre - panelWidth / 2, panelTop, panelWidth, itemHeight};
    double left = centre - rowWidth / 2;
    for (std::int64_t item : shown) {
        const std::int64_t layoutID = layoutIdOfItem(item);
        const auto rectangles = drawingOf(layoutID);
        double drawingHeight = 0;
        for (const auto& r : rectangles) drawingHeight = std::max(drawingHeight, r.rect.y + r.rect.height);
        const double originX = left + kDrawingPadding;
        // Centres drawings of different heights: one 91 high starts half a point lower than one 92
        // high.
        const double originY = panelTop + (itemHeight - drawingHeight) / 2;
        for (const auto& r : rectangles) {
            geometry.targets.push_back({{originX + r.rect.x, originY + r.rect.y, r.rect.width, r.rect.height},
                                        FrameEventType::layout,
                                        currentScreenID,
                                        layoutID,
                                        r.style,
                                        r.corners});
        }
        left += itemWidth + kStackSpacing;
    }
    return geometry;
}

namespace {

// The right and bottom edges are left out, unlike in Rect::contains, so a point on the line
// between a main and a sub tile belongs to the sub tile alone.
bool holds(const Rect& r, Point p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

// Zero inside or on the edge. For a rectangle from (0, 0) to (100, 50), the point (103, 54) gives
// dx = 3, dy = 4 and a distance of 5.
double distanceTo(const Rect& r, Point p) {
    const double dx = std::max({r.x - p.x, 0.0, p.x - (r.x + r.width)});
    const double dy = std::max({r.y - p.y, 0.0, p.y - (r.y + r.height)});
    return std::hypot(dx, dy);
}

}  // namespace

// Start and screen must be in the same top-down form, which the returned top left corner shares.
// The first candidate wholly on the screen with its tiles at least kPlainDragReach from the start
// is taken.
Point frameEventOrigin(Point start, const Rect& screen, std::int64_t screenCount) {
    const double width = static_cast<double>(screenCount + 3) * kColumnWidth;
    const double height = kOverlayHeight;
    // The tiles' row within the window: the columns centred, a column and a half free on each side.
    const double tilesLeft = (width - static_cast<double>(screenCount) * kColumnWidth) / 2;
    const Rect tiles{tilesLeft, 0, static_cast<double>(screenCount) * kColumnWidth, kMainHeight + kSubHeight};
    // The screen's left edge wins when the window is wider than the screen; clampY treats the top
    // edge likewise.
    const auto clampX = [&](double x) { return std::max(screen.x, std::min(x, screen.x + screen.width - width)); };
    const auto clampY = [&](double y) { return std::max(screen.y, std::min(y, screen.y + screen.height - height)); };
    const auto reach = [&](Point origin) {
        return distanceTo({origin.x + tiles.x, origin.y + tiles.y, tiles.width, tiles.height}, start);
    };
    const auto fits = [&](Point origin) {
        return origin.x >= screen.x && origin.x + width <= screen.x + screen.width && origin.y >= screen.y &&
               origin.y + height <= screen.y + screen.height;
    };
    // Below or above: the start's vertical line in the free side of the window, towards the screen's
    // middle, so that a drag straight down or up passes beside the tiles.
    const bool tilesToTheRight = start.x < screen.x + screen.width / 2;
    // Half of the free side, so the start's vertical line runs about three quarters of a column
    // away from the nearest tile, unless clampX shifts the window.
    const double margin = std::floor(tilesLeft / 2);
    const double besideX = clampX(tilesToTheRight ? start.x - margin : start.x - (width - margin));
    // In order of preference: below, above, right, left. The offsets place the tile row, not the
    // window's edge, at kPlainDragReach from the start.
    std::vector<Point> candidates{
        {besideX, start.y + kPlainDragReach},
        {besideX, start.y - kPlainDragReach - tiles.height},
        // Beside: the tiles' row level with the start.
        {start.x + kPlainDragReach - tiles.x, clampY(start.y - tiles.height / 2)},
        {start.x - kPlainDragReach - (tiles.x + tiles.width), clampY(start.y - tiles.height / 2)},
    };
    // For a start in the right half, left is tried before right, towards the screen's middle.
    if (!tilesToTheRight) std::swap(candidates[2], candidates[3]);
    for (const Point& candidate : candidates) {
        if (fits(candidate) && reach(candidate) >= kPlainDragReach) return candidate;
    }
    // A screen too small for that: the place within it farthest from the start.
    Point best{clampX(besideX), clampY(candidates[0].y)};
    for (const Point& candidate : candidates) {
        const Point inside{clampX(candidate.x), clampY(candidate.y)};
        // The strict comparison keeps the earlier, preferred candidate on a tie.
        if (reach(inside) > reach(best)) best = inside;
    }
    return best;
}

// The result is an index into geometry.targets, and the first match wins. Layout targets are in
// the list even while the panel is hidden, so the caller has to pass its visibility.
std::optional<std::size_t> targetAt(const OverlayGeometry& geometry, Point point, bool panelVisible) {
    for (std::size_t i = 0; i < geometry.targets.size(); ++i) {
        const auto& target = geometry.targets[i];
        if (target.type == FrameEventType::layout && !panelVisible) {
            continue;
        }
        if (holds(target.rect, point)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace lumora::multimonitor
