/*
 * Turns a tile's state and the current look into the colours, image and scale to draw. tileState()
 * reduces three flags to one state, tileRoles() names that state's four colour roles, and
 * tileLook() looks each role up in a constant table and picks the column of the look. The table
 * keeps colours as text, which colorFromHexText() parses on each lookup. The functions share no
 * mutable state, so the result depends on the arguments alone.
 */
#include "pages/preset_tile_look.h"

#include <algorithm>
#include <cstdint>

namespace lumora::presets {

namespace {

// One colour of a table cell. The pointer must refer to text that outlives the table, which the
// string literals used here do.
struct Stop {
    const char* hex;  // nullptr: clear
    double opacity;
};
// A table cell: one flat colour or a vertical pair. Only a null bottom.hex decides that there is
// no second colour; the opacity beside it is not read then.
struct LookValue {
    Stop top;
    Stop bottom;  // hex nullptr with opacity 1: a single stop
};
// One role with its value in each of the three looks; the fields follow the column order of
// kRoles, so reordering them would swap looks without a compile error.
struct RoleRow {
    std::string_view role;
    LookValue velmor;
    LookValue qor;
    LookValue standard;
};

constexpr Stop kClear{nullptr, 0};
constexpr Stop kNoStop{nullptr, 1};

constexpr LookValue one(const char* hex, double opacity = 1) { return {{hex, opacity}, kNoStop}; }
constexpr LookValue two(const char* top, double topOpacity, const char* bottom, double bottomOpacity) {
    return {{top, topOpacity}, {bottom, bottomOpacity}};
}
constexpr LookValue clear() { return {kClear, kNoStop}; }

// The tiles' own colour table: every colour the same in light and dark appearance.
constexpr std::array<RoleRow, 15> kRoles{{
    {"presetModeButtonColorDefault", two("#FADEBD", 0.2, "#9A7A59", 0.3), one("#000000", 0.3),
     two("#0065FF", 1, "#1452CC", 1)},
    {"presetModeButtonColorHovered", one("#785F45"), one("#08364C", 0.2), two("#248DFF", 1, "#006CE1", 1)},
    {"presetModeButtonColorPressed", one("#CDAC83"), one("#4D080C", 0.2), two("#98CAFF", 1, "#8DBFF4", 1)},
    {"presetModeButtonColorDisabled", one("#404552", 0.2), one("#000000", 0.3), one("#CCCCCC")},
    {"presetModeButtonBorderColorDefault", one("#CDAC83"), one("#666666"), clear()},
    {"presetModeButtonBorderColorHovered", clear(), one("#106C99"), clear()},
    {"presetModeButtonBorderColorPressed", clear(), one("#991019"), clear()},
    {"presetModeButtonBorderColorDisabled", one("#404552"), one("#333333"), one("#CCCCCC")},
    {"presetModeButtonTextDefaultColor", one("#FFFFFF"), one("#F2F2F2"), one("#FFFFFF")},
    {"presetModeButtonTextSelectColor", one("#000000"), one("#F2F2F2"), one("#000000")},
    {"presetModeButtonTextDisabledColor", one("#404552"), one("#4D4D4D"), one("#999999")},
    {"presetModeButtonCornerColorDefault", clear(), one("#CCCCCC"), clear()},
    {"presetModeButtonCornerColorHovered", clear(), one("#148AC4"), clear()},
    {"presetModeButtonCornerColorSelected", clear(), one("#FF1929"), clear()},
    {"presetModeButtonCornerColorDisabled", clear(), one("#4D4D4D"), clear()},
}};

// The opacity comes from the table, since the parsed colour itself is opaque.
sdk::Color stopColor(const Stop& stop) {
    return stop.hex ? colorFromHexText(stop.hex).withOpacity(stop.opacity) : sdk::Color::clear();
}

// The result holds at least one colour, even for an unknown role, which gives a single clear one.
// tileLook() relies on this when it calls front() on it.
sdk::Gradient resolve(std::string_view role, PresetLook look) {
    const auto row =
        std::find_if(kRoles.begin(), kRoles.end(), [role](const RoleRow& r) { return r.role == role; });
    if (row == kRoles.end()) {
        return {{sdk::Color::clear()}};
    }
    // Velmor's column is the fallback, so PresetLook::other draws with it too.
    const LookValue& value = look == PresetLook::qor        ? row->qor
                             : look == PresetLook::standard ? row->standard
                                                            : row->velmor;
    sdk::Gradient gradient{{stopColor(value.top)}};
    // A second colour is added only where the cell has one: the default background in the Velmor
    // look yields two colours, in the Qor look one.
    if (value.bottom.hex) {
        gradient.colors.push_back(stopColor(value.bottom));
    }
    return gradient;
}

// Returns 0 to 15 for a digit of either case and -1 for anything else, which ends the scan in
// colorFromHexText().
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

// "#1452CC" gives the number 0x1452CC and so red 20, green 82, blue 204. Shorter text is not
// widened: "#FFF" is 0x000FFF, which is red 0, green 15, blue 255. Empty text gives black.
sdk::Color colorFromHexText(std::string_view text) {
    std::uint64_t number = 0;
    // The first character is skipped without being looked at, so text lacking the "#" loses its
    // first digit.
    for (std::size_t i = 1; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) {
            break;
        }
        // Only the low 24 bits count, so the wrap of a very long text changes nothing that is read.
        number = (number << 4) | static_cast<std::uint64_t>(digit);
    }
    return sdk::Color::rgb(static_cast<int>((number >> 16) & 0xFF), static_cast<int>((number >> 8) & 0xFF),
                           static_cast<int>(number & 0xFF));
}

// The order of the tests is the precedence: disabled wins over selected, and selected over
// hovered.
TileState tileState(bool isEnabled, bool isClicked, bool isHovered) {
    if (!isEnabled) {
        return TileState::disabled;
    }
    if (isClicked) {
        return TileState::selected;
    }
    return isHovered ? TileState::hovered : TileState::normal;
}

// A hovered tile shares the normal caption role; its background, border and corner have roles of
// their own.
TileRoles tileRoles(TileState state) {
    switch (state) {
        case TileState::disabled:
            return {"presetModeButtonColorDisabled", "presetModeButtonBorderColorDisabled",
                    "presetModeButtonTextDisabledColor", "presetModeButtonCornerColorDisabled"};
        case TileState::selected:
            return {"presetModeButtonColorPressed", "presetModeButtonBorderColorPressed",
                    "presetModeButtonTextSelectColor", "presetModeButtonCornerColorSelected"};
        case TileState::hovered:
            return {"presetModeButtonColorHovered", "presetModeButtonBorderColorHovered",
                    "presetModeButtonTextDefaultColor", "presetModeButtonCornerColorHovered"};
        // The normal case leaves the switch for the shared return below, which also covers a value
        // outside the enumeration.
        case TileState::normal:
            break;
    }
    return {"presetModeButtonColorDefault", "presetModeButtonBorderColorDefault",
            "presetModeButtonTextDefaultColor", "presetModeButtonCornerColorDefault"};
}

// Only the background keeps its full gradient; border, caption and corner take the first colour of
// theirs, so a second colour in those table rows would not be drawn.
TileLook tileLook(PresetLook look, TileState state, const PresetImageNames& images, bool isPressed) {
    const TileRoles roles = tileRoles(state);
    TileLook result;
    result.qorStyle = look == PresetLook::qor;
    result.background = resolve(roles.background, look);
    result.border = resolve(roles.border, look).colors.front();
    result.caption = resolve(roles.caption, look).colors.front();
    result.corner = resolve(roles.corner, look).colors.front();
    switch (state) {
        case TileState::disabled:
            result.image = images.disabled;
            break;
        case TileState::selected:
            result.image = images.select;
            break;
        case TileState::hovered:
            result.image = images.hover;
            break;
        case TileState::normal:
            result.image = images.icon;
            break;
    }
    // A disabled tile never shrinks.
    result.scale = isPressed && state != TileState::disabled ? TileLook::kPressedScale : 1.0;
    return result;
}

std::array<CornerMark, 2> qorCornerMarks(double width, double height, double lineWidth, double cornerSize) {
    const double lw = lineWidth, cs = cornerSize, w = width, h = height;
    return {{{{lw, lw, lw + cs}, {h - lw - cs, h - lw, h - lw}},
             {{w - lw - cs, w - lw, w - lw}, {h - lw, h - lw, h - lw - cs}}}};
}

}  // namespace lumora::presets
