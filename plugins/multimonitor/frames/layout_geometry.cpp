/*
 * Turns a layout number and a frame index into a rectangle on a screen. A fixed table holds each
 * frame as fractions of the screen plus the edges it is anchored to; the frame functions look the
 * entry up and scale it, and frameRect joins their results. Screens are described with y counted
 * upwards from the bottom of the primary screen, while their work areas come with y counted
 * downwards from its top, so screenInfos converts before the frames are computed. A layout or
 * frame that does not exist gives an empty result all the way through.
 */
#include "frames/layout_geometry.h"

#include <algorithm>
#include <cctype>

#include "shell/text_match.h"

namespace lumora::multimonitor {

namespace {

constexpr double kThird = 1.0 / 3.0;
constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kHalf = 0.5;

using H = Horizontal;
using V = Vertical;

}  // namespace

// The position of a frame in its list is the index callers pass, so reordering the entries would
// move windows. In layout 7, index 0 is the upper left quarter, 1 the lower left and 2 the whole
// right half. A frame of full height is marked top, but bottom would give the same y. The table is
// built on the first call and lives until the program ends, so the reference stays valid.
const std::vector<MultiFrameLayout>& multiFrameLayouts() {
    static const std::vector<MultiFrameLayout> layouts{
        {1, {{H::left, V::top, 1, kHalf}, {H::left, V::bottom, 1, kHalf}}},
        {2, {{H::left, V::top, kHalf, 1}, {H::right, V::top, kHalf, 1}}},
        {3, {{H::left, V::top, kTwoThirds, 1}, {H::right, V::top, kThird, 1}}},
        {4, {{H::left, V::top, kThird, 1}, {H::right, V::top, kTwoThirds, 1}}},
        {5, {{H::left, V::top, 1, kTwoThirds}, {H::left, V::bottom, 1, kThird}}},
        {6, {{H::left, V::top, 1, kThird}, {H::left, V::bottom, 1, kTwoThirds}}},
        {7,
         {{H::left, V::top, kHalf, kHalf}, {H::left, V::bottom, kHalf, kHalf}, {H::right, V::top, kHalf, 1}}},
        {8,
         {{H::left, V::top, kHalf, 1},
          {H::right, V::top, kHalf, kHalf},
          {H::right, V::bottom, kHalf, kHalf}}},
        {9,
         {{H::left, V::top, 1, kHalf},
          {H::left, V::bottom, kHalf, kHalf},
          {H::right, V::bottom, kHalf, kHalf}}},
        {10,
         {{H::left, V::top, kHalf, kHalf}, {H::right, V::top, kHalf, kHalf}, {H::left, V::bottom, 1, kHalf}}},
        {11, {{H::left, V::top, kThird, 1}, {H::center, V::top, kThird, 1}, {H::right, V::top, kThird, 1}}},
        {12,
         {{H::left, V::top, 1, kThird}, {H::left, V::center, 1, kThird}, {H::left, V::bottom, 1, kThird}}},
        {13,
         {{H::left, V::top, kHalf, kHalf},
          {H::left, V::bottom, kHalf, kHalf},
          {H::right, V::top, kHalf, kHalf},
          {H::right, V::bottom, kHalf, kHalf}}},
        {14, {{H::left, V::top, 1, 1}}},
    };
    return layouts;
}

// Searches by id, not by position in the table. The index is checked while still signed, because a
// negative one would become a huge number in the cast.
std::optional<MultiFrameStyle> frameStyle(std::int64_t layoutID, std::int64_t index) {
    for (const auto& layout : multiFrameLayouts()) {
        if (layout.id == layoutID) {
            if (index < 0 || index >= static_cast<std::int64_t>(layout.styles.size())) {
                return std::nullopt;
            }
            return layout.styles[static_cast<std::size_t>(index)];
        }
    }
    return std::nullopt;
}

// For example, layout 3 with index 1 on a screen 1920 wide gives 640.
std::optional<double> frameWidth(std::int64_t layoutID, std::int64_t index, double screenWidth) {
    const auto style = frameStyle(layoutID, index);
    return style ? std::optional(style->width * screenWidth) : std::nullopt;
}

std::optional<double> frameHeight(std::int64_t layoutID, std::int64_t index, double screenHeight) {
    const auto style = frameStyle(layoutID, index);
    return style ? std::optional(style->height * screenHeight) : std::nullopt;
}

std::optional<double> frameX(std::int64_t layoutID, std::int64_t index, double screenX, double screenWidth) {
    const auto style = frameStyle(layoutID, index);
    if (!style) {
        return std::nullopt;
    }
    const double w = style->width * screenWidth;
    switch (style->horizontal) {
        case H::left:
            return screenX;
        case H::right:
            // Measured back from the right edge: layout 3 with index 1 on a screen at x 100 and
            // 1920 wide gives 100 + 1920 - 640 = 1380.
            return screenX + screenWidth - w;
        case H::center:
            return screenX + w;  // one frame width in: the middle third of the only centred layout
    }
    return std::nullopt;
}

// With flipped set, the result is the frame's lower edge counted upwards; otherwise it is the
// upper edge counted downwards from the primary screen's top. screen.y is a lower edge counted
// upwards in both cases. For a half-height frame on a primary screen 1080 high with y 0, top gives
// 540 flipped and 0 otherwise, and bottom gives 0 and 540.
std::optional<double> frameY(const ScreenInfo& screen, std::int64_t layoutID, std::int64_t index,
                             bool flipped, double primaryHeight) {
    const auto style = frameStyle(layoutID, index);
    if (!style) {
        return std::nullopt;
    }
    const double h = style->height * screen.height;
    const double y = screen.y;
    const double height = screen.height;
    const double m = primaryHeight;
    switch (style->vertical) {
        case V::top:
            return flipped ? y + height - h : m - y - height;
        case V::bottom:
            return flipped ? y : m - y - h;
        // One frame height in from the edge, which is the middle only for a frame a third high.
        // With a height of 900 and y 0, both forms give 300.
        case V::center:
            return flipped ? y + h : m - y - height + h;
    }
    return std::nullopt;
}

// The y of the rectangle follows flipped as in frameY, so the caller must know which of the two
// edges it gets.
std::optional<Rect> frameRect(const ScreenInfo& screen, std::int64_t layoutID, std::int64_t index,
                              bool flipped, double primaryHeight) {
    const auto w = frameWidth(layoutID, index, screen.width);
    const auto h = frameHeight(layoutID, index, screen.height);
    const auto x = frameX(layoutID, index, screen.x, screen.width);
    const auto y = frameY(screen, layoutID, index, flipped, primaryHeight);
    if (!w || !h || !x || !y) {
        return std::nullopt;
    }
    return Rect{*x, *y, *w, *h};
}

// Gives the lower edge counted upwards. With a primary height of 1080, a box at y 100 and 200 high
// gives 780. The same sum turns it back: 1080 - (780 + 200) = 100.
double bottomUpY(const Rect& topDown, double primaryHeight) {
    return primaryHeight - (topDown.y + topDown.height);
}
// A point has no height to take off, so this also works in either direction.
double topDownPointY(double bottomUpY, double primaryHeight) { return primaryHeight - bottomUpY; }

// As soon as one screen has "virtual" in its name, those with "K7" in theirs are left out, even
// one whose name has both. Without a virtual screen the list is returned unchanged. The order is
// kept, which matters because screenInfos numbers screens by position.
std::vector<ScreenDescription> availableScreens(const std::vector<ScreenDescription>& screens) {
    const bool anyVirtual = std::any_of(screens.begin(), screens.end(), [](const auto& s) {
        return containsIgnoringCase(s.name, "virtual");
    });
    if (!anyVirtual) {
        return screens;
    }
    std::vector<ScreenDescription> kept;
    std::copy_if(screens.begin(), screens.end(), std::back_inserter(kept),
                 [](const auto& s) { return !containsIgnoringCase(s.name, "K7"); });
    return kept;
}

// Ids count from 1 in list order, so they fit only the list that was passed in. Frames are laid
// out in the work area, not the whole screen. With a primary height of 1080, an area at y 25 and
// 1000 high gets y 55, and an unflipped top frame then comes back to 1080 - 55 - 1000 = 25.
std::vector<ScreenInfo> screenInfos(const std::vector<ScreenDescription>& screens, double primaryHeight) {
    std::vector<ScreenInfo> infos;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Rect& area = screens[i].workArea;
        infos.push_back({static_cast<std::int64_t>(i) + 1, area.x, bottomUpY(area, primaryHeight), area.width,
                         area.height});
    }
    return infos;
}

}  // namespace lumora::multimonitor
