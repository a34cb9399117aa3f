#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/layout_data.h"
#include "model/layout_mode.h"

namespace lumora::veyra {

// The side of a screen against which a new virtual screen is attached.
enum class AvailableSides { top, bottom, left, right };

const char* sideName(AvailableSides side);
// "[left, right]" and the like, for the editors' console lines.
std::string sidesText(const std::vector<AvailableSides>& sides);

// The custom layout grid and the limits of the side placement, in cells.
inline constexpr std::int64_t kGridMaxWidth = 133;
inline constexpr std::int64_t kGridMaxHeight = 58;
// A screen offers sides only while the layout holds at most this many entries, physical included.
inline constexpr std::size_t kMaxVirtualScreen = 5;
// The size of a newly proposed screen.
inline constexpr std::int64_t kNewScreenWidth = 16;
inline constexpr std::int64_t kNewScreenHeight = 9;

struct GridCell {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

// The top-left cell of a width x height rectangle touching `base` along `side`, centred along it
// (an odd remainder puts the extra cell on the left or top).
GridCell positionForSide(AvailableSides side, const LayoutData& base, std::int64_t width,
                         std::int64_t height);

// The first entry with that index, if any.
const LayoutData* findScreen(const std::vector<LayoutData>& screens, std::int64_t displayIndex);

// True when the rectangle lies inside the grid.
bool insideGrid(const LayoutData& rect);
// True when the rectangle shares a cell with an entry whose index is not `excluded`.
bool overlapsScreens(const std::vector<LayoutData>& screens, const LayoutData& rect,
                     std::optional<std::int64_t> excluded);

// The sides of the screen `displayIndex` where a 16 x 9 screen fits inside the grid without
// covering another screen, in the order left, right, top, bottom; none for an unknown index or a
// layout of more than kMaxVirtualScreen entries.
std::vector<AvailableSides> availableSides(const std::vector<LayoutData>& screens, std::int64_t displayIndex);

// Whether a width x height rectangle placed by positionForSide against the screen `baseIndex` fits
// inside the grid without covering another screen.
bool canPlaceRectangle(const std::vector<LayoutData>& screens, std::int64_t baseIndex, AvailableSides side,
                       std::int64_t width, std::int64_t height);

// The proposal a tile's add button makes: against the side, aligned with the base's top row on the
// left and right, centred above and below; it carries the base's index until it is committed.
// None for an unknown base.
std::optional<LayoutData> proposeScreen(const std::vector<LayoutData>& screens, AvailableSides side,
                                        std::int64_t width, std::int64_t height, std::int64_t baseIndex);

// The proposal after a ratio change: the ratio's size, one empty cell away from the base, centred
// along the side, with the base's resolution and origin. None for an unknown base.
std::optional<LayoutData> proposeWithRatio(const std::vector<LayoutData>& screens, VirtualScreenRatios ratio,
                                           AvailableSides side, std::int64_t baseIndex);

// The lowest index from 1 up that no entry holds.
std::int64_t lowestFreeIndex(const std::vector<LayoutData>& screens);

}  // namespace lumora::veyra
