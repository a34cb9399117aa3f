#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "pages/page_looks.h"

namespace lumora::multimonitor {

// The state of a card, in this order of precedence: disabled, pressed, hovered, idle.
enum class CardPhase { disabled, pressed, hovered, idle };
CardPhase cardPhase(bool enabled, bool pressed, bool hovering);

// The ground of a card of either page: its fill and border, square with corner ticks in the gaming
// look; a blank card draws only this.
struct CardFrame {
    bool blank = false;
    double cornerRadius = 8;  // 0 in the gaming look
    ColourChoice fill;
    ColourChoice border;
    std::optional<ColourChoice> cornerTicks;  // the gaming look only
};

// Everything a PIP/PBP layout card (298 x 94) draws. Cards 7 and 8 are blank.
struct PIPPBPCardLook {
    CardFrame frame;
    ColourChoice radioFill;
    ColourChoice radioBorder;
    double radioBorderWidth = 1;
    std::optional<ColourChoice> radioDot;  // the selected card only
    double radioDotDiameter = 8;
    std::optional<ColourChoice> editLine;  // the selected card only, with the edit button
    std::optional<std::string> icon;
};
struct PIPPBPCardInput {
    int index = 0;
    bool enabled = true;
    bool pressed = false;
    bool hovering = false;
    bool selected = false;
};
PIPPBPCardLook pippbpCardLook(ThemeManager theme, PIPPBPCardInput card);

// Everything a window-frames layout card (221 x 77) draws. Cells 13-15 are blank.
struct LayoutCardLook {
    CardFrame frame;
    ColourChoice checkboxFill;
    ColourChoice checkboxBorder;
    double checkboxRadius = 2;             // 0 in the gaming look
    std::optional<std::string> checkMark;  // on a selected card
    std::optional<std::string> icon;
};
struct LayoutCardInput {
    int index = 0;
    bool enabled = true;
    bool pressed = false;
    bool hovering = false;
    bool selected = false;
    std::size_t favouriteCount = 0;
};
LayoutCardLook layoutCardLook(ThemeManager theme, LayoutCardInput card);

}  // namespace lumora::multimonitor
