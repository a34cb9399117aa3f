#pragma once

#include <cstdint>

#include "model/layout_data.h"

namespace lumora::veyra::testing {

// A screen of a layout; index 1 is the physical screen unless `physical` says otherwise.
inline LayoutData screen(std::int64_t index, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                         bool physical = false) {
    LayoutData s;
    s.DisplayIndex = index;
    s.X = x;
    s.Y = y;
    s.Width = w;
    s.Height = h;
    s.IsPhysicalDisplay = physical || index == 1;
    return s;
}

// The physical screen where the editor puts it first.
inline const LayoutData kPhysical = screen(1, 59, 23, 16, 10);

}  // namespace lumora::veyra::testing
