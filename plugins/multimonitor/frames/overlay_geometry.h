#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "frames/layout_geometry.h"

namespace lumora::multimonitor {

// Which corners of a shape are rounded; top is the edge with the smaller y (top-down).
struct Corners {
    std::int64_t rawValue = 0;
    static constexpr std::int64_t topLeft = 1;
    static constexpr std::int64_t topRight = 2;
    static constexpr std::int64_t bottomLeft = 4;
    static constexpr std::int64_t bottomRight = 8;
    constexpr bool contains(std::int64_t corner) const { return (rawValue & corner) == corner; }
    friend constexpr bool operator==(Corners, Corners) = default;
};

// One rectangle of a layout drawing, in the drawing's own top-down points (130 x 92; 91 high for
// the three rows). The one table that painting and the drop targets share.
struct DrawingRectangle {
    std::int64_t layoutID;
    std::int64_t style;
    Rect rect;
    Corners corners;
};
const std::vector<DrawingRectangle>& layoutDrawings();
std::vector<DrawingRectangle> drawingOf(std::int64_t layoutID);
inline constexpr double kDrawingWidth = 130;
inline constexpr double kDrawingHeight = 92;

// A point of the drawing outline: a move, a line or an arc (centre, radius, angles in radians,
// counter-clockwise flag false as the drawing system counts it, y downwards).
struct PathElement {
    enum class Kind { move, line, arc, close } kind;
    double x = 0;
    double y = 0;
    double radius = 0;
    double startAngle = 0;
    double endAngle = 0;
};
// The outline of a rectangle with exactly the chosen corners rounded.
std::vector<PathElement> roundedRectanglePath(const Rect& rect, double cornerRadius, Corners corners);

enum class FrameEventType { main, sub, layout };

// One drop target of the "FrameEvent" window, in the window's top-down coordinates.
struct DropTarget {
    Rect rect;
    FrameEventType type;
    std::int64_t frameID;  // the screen number
    std::int64_t layoutID;
    std::int64_t layoutStyle;
    Corners corners;
};

inline constexpr double kColumnWidth = 134;
inline constexpr double kMainHeight = 80;
inline constexpr double kSubHeight = 27;
inline constexpr double kPanelItemWidth = 145;
inline constexpr double kDrawingPadding = 10;
inline constexpr double kStackSpacing = 8;
inline constexpr double kOverlayHeight = 250;

// The content of the "FrameEvent" window: the screen columns, then the favourites panel, as one
// ordered list of targets that painting and hit testing both read.
struct OverlayGeometry {
    double width = 0;
    double height = kOverlayHeight;
    Rect panel;  // the panel's background
    std::vector<DropTarget> targets;
};

// `screenCount` columns; the panel holds the favourite drawings (items 0-12) for `currentScreenID`,
// shifted under the column of that screen when there are at least two, as far as the window's width lets it.
OverlayGeometry overlayGeometry(std::int64_t screenCount, const std::set<std::int64_t>& favourites,
                                std::int64_t currentScreenID);

// How far every tile of the "FrameEvent" window lies from where the drag began: farther than a plain
// move of a window goes, so that a drag snaps only where the user aims.
inline constexpr double kPlainDragReach = 240;

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Where the "FrameEvent" window goes (top-down, its top-left corner), for a drag that began at `start`
// on a screen of that frame: its tiles at least `kPlainDragReach` from the start in every direction,
// below it where the screen has room, else above, else beside it; the line straight down or up from
// the start passes beside the tiles, never through one or between two. Where no place is that far,
// the one farthest from the start.
Point frameEventOrigin(Point start, const Rect& screenFrame, std::int64_t screenCount);

// The first target under a point of the window, in list order; layout targets count only while the
// panel is visible. A target holds its left and top edges, not its right and bottom ones, so a point on
// the edge between two targets is in one of them only.
std::optional<std::size_t> targetAt(const OverlayGeometry& geometry, Point point, bool panelVisible);

}  // namespace lumora::multimonitor
