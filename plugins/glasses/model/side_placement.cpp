/*
 * Computes where a new virtual screen would sit beside an existing one on the layout grid, where y
 * grows downwards. The base screen is looked up by index, and its edges and the new size give the
 * top-left cell. availableSides asks canPlaceRectangle about each side, which tests the cell from
 * positionForSide against the grid and the other screens. The two propose functions work out their
 * own cells and run neither test, so a proposal can lie off the grid or over another screen.
 * Nothing is kept between calls.
 */
#include "model/side_placement.h"

#include <algorithm>
#include <cmath>

namespace lumora::veyra {

namespace {

// Sets the order of the sides in the result of availableSides, which differs from the order of the
// enum.
constexpr AvailableSides kSideOrder[] = {AvailableSides::left, AvailableSides::right, AvailableSides::top,
                                         AvailableSides::bottom};

// Fills only the four grid fields; the proposals set the remaining ones themselves.
LayoutData rectangle(GridCell at, std::int64_t width, std::int64_t height) {
    LayoutData rect;
    rect.X = at.x;
    rect.Y = at.y;
    rect.Width = width;
    rect.Height = height;
    return rect;
}

// Rounds towards negative infinity. Centre 4 and size 9 give -0.5 and so -1, which insideGrid
// rejects; a plain cast would cut it to 0 and let the rectangle pass.
std::int64_t floorHalfOffset(std::int64_t centre, std::int64_t size) {
    return static_cast<std::int64_t>(
        std::floor(static_cast<double>(centre) - static_cast<double>(size) * 0.5));
}

}  // namespace

const char* sideName(AvailableSides side) {
    switch (side) {
        case AvailableSides::top:
            return "top";
        case AvailableSides::bottom:
            return "bottom";
        case AvailableSides::left:
            return "left";
        case AvailableSides::right:
            return "right";
    }
    return "";
}

std::string sidesText(const std::vector<AvailableSides>& sides) {
    std::string text = "[";
    for (std::size_t i = 0; i < sides.size(); ++i) {
        // The std::string conversion is needed because two character pointers cannot be added.
        text += (i ? ", " : "") + std::string(sideName(sides[i]));
    }
    return text + "]";
}

GridCell positionForSide(AvailableSides side, const LayoutData& base, std::int64_t width,
                         std::int64_t height) {
    // Integer halves, so an odd size puts the centre on the lower cell. A 16 x 9 base at (10, 10)
    // has its centre at (18, 14); a 16 x 9 screen on its right then lands at (26, 9), since 14 -
    // 4.5 floors to 9, one row above the base's top.
    const std::int64_t cx = base.X + base.Width / 2;
    const std::int64_t cy = base.Y + base.Height / 2;
    switch (side) {
        case AvailableSides::top:
            return {floorHalfOffset(cx, width), base.Y - height};
        case AvailableSides::bottom:
            return {floorHalfOffset(cx, width), base.Y + base.Height};
        case AvailableSides::left:
            return {base.X - width, floorHalfOffset(cy, height)};
        case AvailableSides::right:
            return {base.X + base.Width, floorHalfOffset(cy, height)};
    }
    return {};
}

// The pointer leads into the caller's vector, so it holds only until that vector changes or goes
// away.
const LayoutData* findScreen(const std::vector<LayoutData>& screens, std::int64_t displayIndex) {
    const auto found = std::find_if(screens.begin(), screens.end(), [displayIndex](const LayoutData& s) {
        return s.DisplayIndex == displayIndex;
    });
    return found == screens.end() ? nullptr : &*found;
}

bool insideGrid(const LayoutData& rect) {
    // Each term is bounded before it is summed, so stored values of any size cannot overflow.
    return rect.X >= 0 && rect.Y >= 0 && rect.Width >= 0 && rect.Height >= 0 && rect.X <= kGridMaxWidth &&
           rect.Y <= kGridMaxHeight && rect.Width <= kGridMaxWidth - rect.X &&
           rect.Height <= kGridMaxHeight - rect.Y;
}

bool overlapsScreens(const std::vector<LayoutData>& screens, const LayoutData& rect,
                     std::optional<std::int64_t> excluded) {
    return std::any_of(screens.begin(), screens.end(), [&](const LayoutData& screen) {
        // An empty `excluded` differs from every index, so no entry is skipped then; a set one
        // skips all entries that share it.
        return screen.DisplayIndex != excluded && screen.overlaps(rect);
    });
}

std::vector<AvailableSides> availableSides(const std::vector<LayoutData>& screens,
                                           std::int64_t displayIndex) {
    const LayoutData* base = findScreen(screens, displayIndex);
    // Tested on the count before anything is added, so a layout of exactly five entries still
    // offers sides.
    if (base == nullptr || screens.size() > kMaxVirtualScreen) {
        return {};
    }
    std::vector<AvailableSides> sides;
    for (const AvailableSides side : kSideOrder) {
        if (canPlaceRectangle(screens, displayIndex, side, kNewScreenWidth, kNewScreenHeight)) {
            sides.push_back(side);
        }
    }
    return sides;
}

bool canPlaceRectangle(const std::vector<LayoutData>& screens, std::int64_t baseIndex, AvailableSides side,
                       std::int64_t width, std::int64_t height) {
    const LayoutData* base = findScreen(screens, baseIndex);
    if (base == nullptr) {
        return false;
    }
    const LayoutData rect = rectangle(positionForSide(side, *base, width, height), width, height);
    // The base itself is left out of the overlap test, as positionForSide already sets the
    // rectangle against its edge.
    return insideGrid(rect) && !overlapsScreens(screens, rect, baseIndex);
}

std::optional<LayoutData> proposeScreen(const std::vector<LayoutData>& screens, AvailableSides side,
                                        std::int64_t width, std::int64_t height, std::int64_t baseIndex) {
    const LayoutData* base = findScreen(screens, baseIndex);
    if (base == nullptr) {
        return std::nullopt;
    }
    GridCell at;
    switch (side) {
        case AvailableSides::top:
            // Both widths are halved as integers, unlike in positionForSide: a width of 9 above a
            // 16 wide base at X 10 starts at 18 - 4 = 14, where positionForSide gives 13.
            at = {base->X + base->Width / 2 - width / 2, base->Y - height};
            break;
        case AvailableSides::bottom:
            at = {base->X + base->Width / 2 - width / 2, base->Y + base->Height};
            break;
        case AvailableSides::left:
            // Takes the base's top row, so for screens of different heights this is not the row
            // that canPlaceRectangle tested.
            at = {base->X - width, base->Y};
            break;
        case AvailableSides::right:
            at = {base->X + base->Width, base->Y};
            break;
    }
    LayoutData proposal = rectangle(at, width, height);
    proposal.DisplayIndex = baseIndex;
    proposal.HRes = 0;
    proposal.VRes = 0;
    // Left and Top repeat the grid cell here, while proposeWithRatio copies them from the base.
    proposal.Left = at.x;
    proposal.Top = at.y;
    proposal.DisplayID = -1;
    proposal.IsPhysicalDisplay = false;
    return proposal;
}

std::optional<LayoutData> proposeWithRatio(const std::vector<LayoutData>& screens, VirtualScreenRatios ratio,
                                           AvailableSides side, std::int64_t baseIndex) {
    const LayoutData* base = findScreen(screens, baseIndex);
    if (base == nullptr) {
        return std::nullopt;
    }
    const std::int64_t w = ratioInfo(ratio).width;
    const std::int64_t h = ratioInfo(ratio).height;
    GridCell at;
    switch (side) {
        case AvailableSides::top:
            // The extra 1 keeps a free row between the two: with the base at Y 20 and a height of
            // 9, the proposal covers rows 10 to 18 and row 19 stays empty.
            at = {base->X + base->Width / 2 - w / 2, base->Y - h - 1};
            break;
        case AvailableSides::bottom:
            at = {base->X + base->Width / 2 - w / 2, base->Y + base->Height + 1};
            break;
        case AvailableSides::left:
            at = {base->X - w - 1, base->Y + base->Height / 2 - h / 2};
            break;
        case AvailableSides::right:
            at = {base->X + base->Width + 1, base->Y + base->Height / 2 - h / 2};
            break;
    }
    LayoutData proposal = rectangle(at, w, h);
    proposal.DisplayIndex = baseIndex;
    proposal.HRes = base->HRes;
    proposal.VRes = base->VRes;
    proposal.Left = base->Left;
    proposal.Top = base->Top;
    proposal.DisplayID = -1;
    proposal.IsPhysicalDisplay = false;
    return proposal;
}

// Gaps are filled first: indices 1, 2 and 4 give 3, and an empty layout gives 1. The loop ends
// because a finite list cannot hold every index.
std::int64_t lowestFreeIndex(const std::vector<LayoutData>& screens) {
    std::int64_t index = 1;
    while (findScreen(screens, index) != nullptr) {
        ++index;
    }
    return index;
}

}  // namespace lumora::veyra
