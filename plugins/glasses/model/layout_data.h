#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace lumora::veyra {

// One cell of the layout grid: x to the right, y downwards.
struct GridPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

struct GridPointHash {
    std::size_t operator()(const GridPoint& p) const noexcept {
        return std::hash<std::int64_t>{}((static_cast<std::int64_t>(p.x) << 32) ^
                                         static_cast<std::uint32_t>(p.y));
    }
};

// One screen of a layout, a rectangle of grid cells. The field names are the JSON keys.
struct LayoutData {
    std::int64_t Width = 16;
    std::int64_t Height = 9;
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t DisplayIndex = 1;  // 1 for the physical screen, 2, 3, ... for virtual ones
    std::int64_t HRes = 1366;       // handed to the host application unchanged
    std::int64_t VRes = 768;
    std::int64_t Left = 0;
    std::int64_t Top = 0;
    std::int64_t DisplayID = -1;
    bool IsPhysicalDisplay = false;
    bool isClicked = false;  // the editors' selection; never encoded

    // The cells the rectangle covers; none when a side is below one cell.
    std::unordered_set<GridPoint, GridPointHash> occupiedGridPoints() const;
    // True when the two rectangles share a cell (touching edges do not).
    bool overlaps(const LayoutData& other) const;

    // Every coded field; isClicked takes no part.
    friend bool operator==(const LayoutData& a, const LayoutData& b);
};

// The JSON array of a layout, pretty-printed.
std::string encodeLayout(const std::vector<LayoutData>& layout);
// Every object must carry all eleven keys with their types (extra keys are ignored); nothing, with
// the reason in `error` when given, otherwise.
std::optional<std::vector<LayoutData>> decodeLayout(const std::string& text, std::string* error = nullptr);

}  // namespace lumora::veyra
