#pragma once

// The vocabulary in which the three look tables are written: each row says how its value is made,
// and the value is built on every lookup.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lumora/uikit/color_asset.h"
#include "lumora/uikit/theme_table.h"

namespace lumora::sdk::theme_data {

struct ColorSpec {
    enum class Kind : std::uint8_t { literal, components, clear, white, black, title, app };
    Kind kind = Kind::clear;
    std::string_view text;  // the hexadecimal literal or the catalogue name
    double red = 0, green = 0, blue = 0;
    double alpha = 1;  // for a literal: the opacity it is given
};

// "#RRGGBB" or "#AARRGGBB"; with `opacity`, that colour's opacity multiplied by it.
constexpr ColorSpec hex(std::string_view literal, double opacity = 1.0) {
    return {ColorSpec::Kind::literal, literal, 0, 0, 0, opacity};
}
constexpr ColorSpec rgb(int r, int g, int b) {
    return {ColorSpec::Kind::components, {}, r / 255.0, g / 255.0, b / 255.0, 1.0};
}
constexpr ColorSpec rgba(int r, int g, int b, double a) {
    return {ColorSpec::Kind::components, {}, r / 255.0, g / 255.0, b / 255.0, a};
}
constexpr ColorSpec grey(double white, double a) {
    return {ColorSpec::Kind::components, {}, white, white, white, a};
}
// A colour of the main application's catalogue.
constexpr ColorSpec app(std::string_view name) { return {ColorSpec::Kind::app, name, 0, 0, 0, 1}; }
inline constexpr ColorSpec kClear{ColorSpec::Kind::clear, {}, 0, 0, 0, 1};
inline constexpr ColorSpec kWhite{ColorSpec::Kind::white, {}, 0, 0, 0, 1};
inline constexpr ColorSpec kBlack{ColorSpec::Kind::black, {}, 0, 0, 0, 1};
// The title-bar colour of the SDK's own catalogue.
inline constexpr ColorSpec kTitle{ColorSpec::Kind::title, "Colors/Velmor/AppTitleBarBackground", 0, 0, 0, 1};

struct GradientSpec {
    std::array<ColorSpec, 3> colors{};
    std::size_t count = 0;
};

template <typename... Specs>
constexpr GradientSpec gradient(Specs... specs) {
    static_assert(sizeof...(Specs) >= 1 && sizeof...(Specs) <= 3);
    return GradientSpec{{specs...}, sizeof...(Specs)};
}

Color resolveColor(const ColorSpec& spec);
Gradient resolveGradient(const GradientSpec& spec);

template <typename Role>
constexpr std::size_t indexOf(Role role) {
    return static_cast<std::size_t>(role);
}

// The one lookup of every look: the row of `role` in that look's table, built into its entry.
template <std::size_t N>
ColorEntry colorEntry(const std::array<ColorSpec, N>& table, ColorAsset role) {
    return ColorEntry(resolveColor(table.at(indexOf(role))));
}

template <std::size_t N>
GradientEntry gradientEntry(const std::array<GradientSpec, N>& table, GradientAsset role) {
    return GradientEntry(resolveGradient(table.at(indexOf(role))));
}

}  // namespace lumora::sdk::theme_data
