#pragma once

#include <array>

namespace lumora::sdk {

enum class ArrowDirection { left = 0, right = 1, up = 2, down = 3 };

// A chevron pointing in `direction`: an open path from the first point through the second to the third,
// within a rectangle whose y grows downwards.
struct ArrowShape {
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    ArrowDirection direction;

    std::array<Point, 3> path(double x, double y, double width, double height) const;
};

}  // namespace lumora::sdk
