#pragma once

namespace lumora::sdk {

// Points and rectangles in points, y growing downwards; plain so the models need no toolkit.
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace lumora::sdk
