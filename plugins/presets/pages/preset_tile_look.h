#pragma once

#include <array>
#include <string>
#include <string_view>

#include "lumora/uikit/color.h"
#include "model/preset_strip.h"

namespace lumora::presets {

// The plug-in's colour from a text such as "#FF0000": the text after its first character is scanned
// as one hexadecimal number up to the first other character (no digits: 0); red, green and blue are
// its low three bytes, opacity 1. Unlike the kit's Color::fromHex it never fails and ignores alpha.
sdk::Color colorFromHexText(std::string_view text);

// A tile's state; a selected tile keeps its selected look under the pointer.
enum class TileState { disabled, selected, hovered, normal };
TileState tileState(bool isEnabled, bool isClicked, bool isHovered);

// The colour roles of a state, by their names in the look tables.
struct TileRoles {
    std::string_view background;  // a gradient role
    std::string_view border;
    std::string_view caption;
    std::string_view corner;  // drawn in the Qor look only
};
TileRoles tileRoles(TileState state);

// Everything a tile draws in one state, resolved in one look (a look of no known key: Velmor's).
struct TileLook {
    static constexpr double kWidth = 110;
    static constexpr double kHeight = 104;
    static constexpr double kIconSize = 48;
    static constexpr double kFontSize = 14;
    static constexpr double kCornerRadius = 8;  // rounded style
    static constexpr double kCornerSize = 7;    // Qor style's corner marks
    static constexpr double kCornerLineWidth = 1;
    static constexpr double kPressedScale = 0.95;

    bool qorStyle = false;     // square frame with corner marks instead of the rounded one
    sdk::Gradient background;  // top to bottom
    sdk::Color border;
    sdk::Color caption;
    sdk::Color corner;
    std::string image;
    double scale = 1.0;
};
TileLook tileLook(PresetLook look, TileState state, const PresetImageNames& images, bool isPressed);

// The Qor style's two corner marks (bottom left, bottom right) of a w x h tile, three points each.
struct CornerMark {
    double x[3];
    double y[3];
};
std::array<CornerMark, 2> qorCornerMarks(double width, double height, double lineWidth, double cornerSize);

}  // namespace lumora::presets
