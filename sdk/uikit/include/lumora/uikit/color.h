#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace lumora::sdk {

// An sRGB colour; each component is a fraction from 0 to 1. Plain data so that the theme core needs
// no widget toolkit; the widgets convert it at their boundary.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // "#RRGGBB" at opacity 1 or "#AARRGGBB" (alpha first); nothing for any other text. The digits are
    // scanned as one hexadecimal number up to the first other character, while the count that picks
    // the form is of every character after the "#".
    static std::optional<Color> fromHex(std::string_view text);

    // Components as bytes (0 to 255), as in "rgb(205,172,131)".
    static constexpr Color rgb(int r, int g, int b, double opacity = 1.0) {
        return Color{r / 255.0, g / 255.0, b / 255.0, opacity};
    }
    static constexpr Color grey(double white, double opacity) { return Color{white, white, white, opacity}; }
    static constexpr Color clear() { return Color{0, 0, 0, 0}; }
    static constexpr Color white() { return Color{1, 1, 1, 1}; }
    static constexpr Color black() { return Color{0, 0, 0, 1}; }

    constexpr Color withOpacity(double opacity) const { return Color{red, green, blue, opacity}; }

    // The components rounded to bytes: red, green, blue, alpha.
    std::array<int, 4> bytes() const;

    friend bool operator==(const Color&, const Color&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Color& c);
};

// Colours spread evenly from the start to the end; one colour is a flat fill. The view that draws a
// gradient chooses its direction.
struct Gradient {
    std::vector<Color> colors;

    friend bool operator==(const Gradient&, const Gradient&) = default;
};

}  // namespace lumora::sdk
