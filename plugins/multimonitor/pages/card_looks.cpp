/*
 * Chooses the colours, sizes and images of the PIP/PBP cards and the layout cards from the theme
 * and the card's state. Both look functions reduce enabled, pressed and hovering to one phase with
 * cardPhase() and get the frame from cardFrame(). A blank card returns at that point, with the
 * rest of its look mostly at the defaults. Other cards go on to the radio or check box colours,
 * taken from constant tables by phase and theme, and to the icon. Nothing is kept between calls.
 */
#include "pages/card_looks.h"

#include <array>

namespace lumora::multimonitor {

namespace {

// One colour per look, in the order Velmor, QOR, Standard.
using PerLook = std::array<ColourChoice, 3>;
// One row per phase, in the order disabled, pressed, hovered, idle.
using PerPhase = std::array<PerLook, 4>;

// The enum values serve directly as indices, without a range check, so their numbering must follow
// the order of the tables, and a new theme needs a column in each of them.
const ColourChoice& pick(const PerLook& row, ThemeManager theme) {
    return row[static_cast<std::size_t>(theme)];
}
const ColourChoice& pick(const PerPhase& table, CardPhase phase, ThemeManager theme) {
    return pick(table[static_cast<std::size_t>(phase)], theme);
}

// The fill of a blank card knows only enabled and disabled, and its border not even that: a press
// or a hover changes neither.
const PerLook kBlankFillEnabled{
    {{"Velmor_secondary", 0.2}, {"Velmor_secondary", 0.2}, {"STD_blue_20", 0.25}}};
const PerLook kBlankFillDisabled{
    {{"Velmor_secondary", 0.15}, {"Velmor_secondary", 0.15}, {"STD_title", 0.025}}};
const PerLook kBlankBorder{{{"Velmor_secondary", 0}, {"Velmor_on_error", 0.1}, {"STD_blue_20", 0}}};

// The gaming look's corner ticks, shared by both kinds of card.
ColourChoice cornerTick(CardPhase phase, bool blank) {
    // Tested ahead of the phase, so the ticks of a blank card stay at 0.2 even while it is pressed
    // or hovered.
    if (blank) return {"Velmor_on_error", 0.2};
    switch (phase) {
        case CardPhase::pressed:
            return {"QOR_red_FF0050", 1};
        case CardPhase::hovered:
            return {"QOR_blue_00D5FF", 1};
        case CardPhase::disabled:
        case CardPhase::idle:
            break;
    }
    return {"Velmor_on_error", 1};
}

// A row is a phase and an entry in it a theme: a hovered card in the Standard look takes the third
// row's third entry, {"STD_blue_80", 1}.
const PerPhase kPIPPBPFill{{
    {{{"Velmor_secondary", 0.15}, {"Velmor_on_error", 0}, {"STD_title", 0.1}}},
    {{{"Velmor_layout_bg_h", 0.2}, {"QOR_red_FF0050", 0.2}, {"STD_blue_80", 1}}},
    {{{"Velmor_layout_bg_h", 0.4}, {"QOR_blue_008099", 0.2}, {"STD_blue_80", 1}}},
    {{{"Velmor_secondary", 0.2}, {"Velmor_on_error", 0}, {"STD_blue_20", 1}}},
}};
const PerPhase kPIPPBPBorder{{
    {{{"Velmor_secondary", 0.15}, {"Velmor_on_error", 0.2}, {"STD_title", 0.1}}},
    {{{"Velmor_layout_border_h", 1}, {"QOR_red_990030", 1}, {"STD_blue_80", 1}}},
    {{{"Velmor_layout_border_h", 1}, {"QOR_blue_008099", 1}, {"STD_blue_80", 1}}},
    {{{"Velmor_secondary", 0}, {"Velmor_on_error", 0.2}, {"STD_blue_20", 0}}},
}};
// Used whenever the card is not pressed, so for hovered and for disabled cards as well as idle
// ones.
const PerLook kRadioFillIdle{{{"Velmor_secondary", 0}, {"Velmor_secondary", 0}, {"STD_blue_20", 0}}};
const PerLook kRadioFillPressedSelected{
    {{"Velmor_layout_bg_h", 1}, {"Velmor_secondary", 0}, {"STD_blue_80", 1}}};
// Entries with 0 still matter to the asset catalogue, which collects names whatever the number
// beside them: a name changed here changes what the bundle must hold.
const PerLook kRadioFillPressedOther{
    {{"Velmor_layout_bg_h", 0}, {"Velmor_secondary", 0}, {"STD_radio_btn_unselected_h_p", 0}}};
// Rows disabled, pressed, hovered, idle on the selected card; the idle row of other cards apart.
const PerPhase kRadioBorder{{
    {{{"Velmor_secondary", 1}, {"QOR_gray_5E5E5E", 1}, {"STD_disable", 1}}},
    {{{"Velmor_layout_bg_h", 1}, {"Velmor_on_error", 1}, {"STD_pip_pbp_radio_blue", 1}}},
    {{{"Velmor_primary_variant", 1}, {"Velmor_on_error", 1}, {"Velmor_on_error", 1}}},
    {{{"Velmor_primary", 1}, {"Velmor_on_error", 1}, {"STD_primary", 1}}},
}};
const PerLook kRadioBorderIdleOther{
    {{"Velmor_on_surface", 1}, {"Velmor_on_error", 1}, {"STD_check_box_border", 1}}};
const PerPhase kRadioDot{{
    {{{"Velmor_secondary", 1}, {"QOR_gray_5E5E5E", 1}, {"STD_radio_btn_unselected_h_p", 0.4}}},
    {{{"Velmor_background", 1}, {"Velmor_on_error", 1}, {"STD_pip_pbp_radio_blue", 1}}},
    {{{"Velmor_primary_variant", 1}, {"Velmor_on_error", 1}, {"Velmor_on_error", 1}}},
    {{{"Velmor_primary", 1}, {"Velmor_on_error", 1}, {"STD_primary", 1}}},
}};
const PerPhase kEditLine{{
    {{{"Velmor_secondary", 0.5}, {"Velmor_on_error", 0.1}, {"Velmor_on_error", 0.3}}},
    {{{"Velmor_layout_bg_h", 0.4}, {"QOR_red_990030", 0.3}, {"STD_pip_pbp_edit_line", 0.296}}},
    {{{"Velmor_layout_bg_h", 0.4}, {"QOR_blue_008099", 0.2}, {"STD_pip_pbp_edit_line", 0.296}}},
    {{{"Velmor_layout_bg_h", 0.4}, {"Velmor_on_error", 0.2}, {"STD_pip_pbp_edit_line", 1}}},
}};

// Differs from kPIPPBPFill only in the Standard look's pressed and hovered entries, so a change
// meant for both kinds of card has to be made in both tables.
const PerPhase kLayoutFill{{
    {{{"Velmor_secondary", 0.15}, {"Velmor_on_error", 0}, {"STD_title", 0.1}}},
    {{{"Velmor_layout_bg_h", 0.2}, {"QOR_red_FF0050", 0.2}, {"STD_mode_btn_2_s", 1}}},
    {{{"Velmor_layout_bg_h", 0.4}, {"QOR_blue_008099", 0.2}, {"STD_mode_btn_2_s", 1}}},
    {{{"Velmor_secondary", 0.2}, {"Velmor_on_error", 0}, {"STD_blue_20", 1}}},
}};
const PerPhase kLayoutBorder{{
    {{{"Velmor_secondary", 0.15}, {"Velmor_on_error", 0.2}, {"STD_title", 0.1}}},
    {{{"Velmor_layout_bg_h", 0.2}, {"QOR_red_990030", 1}, {"STD_mode_btn_2_s", 1}}},
    {{{"Velmor_layout_bg_h", 0.4}, {"QOR_blue_008099", 1}, {"STD_mode_btn_2_s", 1}}},
    {{{"Velmor_secondary", 0}, {"Velmor_on_error", 0.2}, {"STD_blue_20", 0}}},
}};
// The check box's marked colour: its fill when selected, its border when not (idle differs).
const PerPhase kCheckbox{{
    {{{"Velmor_secondary", 1}, {"QOR_gray_5E5E5E", 1}, {"STD_disable", 1}}},
    {{{"Velmor_layout_bg_h", 1}, {"Velmor_on_error", 1}, {"STD_blue_80", 1}}},
    {{{"Velmor_primary_variant", 1}, {"Velmor_on_error", 1}, {"STD_secondary", 1}}},
    {{{"Velmor_primary", 1}, {"Velmor_on_error", 1}, {"STD_primary", 1}}},
}};
// Only for a box that is neither selected nor touched; the other phases of an unselected box take
// their border from kCheckbox.
const PerLook kCheckboxBorderIdle{
    {{"Velmor_on_surface", 1}, {"Velmor_on_error", 1}, {"STD_check_box_border", 1}}};
// Goes to whichever part of the box is not in use: the border of a selected box, the fill of an
// unselected one.
const PerLook kCheckboxHidden{{{"Velmor_secondary", 0}, {"Velmor_secondary", 0}, {"STD_blue_20", 0}}};

// The frame of a card of index `index` (blank past `lastIndex`) from the page's fill and border tables.
CardFrame cardFrame(ThemeManager theme, CardPhase phase, int index, int lastIndex, bool enabled,
                    const PerPhase& fills, const PerPhase& borders) {
    CardFrame frame;
    // With lastIndex 6 the cards 0 to 6 are real, while -1 and 7 are blank; the layout cards pass
    // 12.
    frame.blank = index < 0 || index > lastIndex;
    frame.cornerRadius = theme == ThemeManager::QOR ? 0 : 8;
    // The other looks leave cornerTicks unset.
    if (theme == ThemeManager::QOR) frame.cornerTicks = cornerTick(phase, frame.blank);
    if (frame.blank) {
        frame.fill = pick(enabled ? kBlankFillEnabled : kBlankFillDisabled, theme);
        frame.border = pick(kBlankBorder, theme);
    } else {
        frame.fill = pick(fills, phase, theme);
        frame.border = pick(borders, phase, theme);
    }
    return frame;
}

const char* checkMarkImage(ThemeManager theme) {
    switch (theme) {
        case ThemeManager::QOR:
            return "QOR_kavo_qnc_check_box_n";
        case ThemeManager::Standard:
            return "STD_kavo_qnc_check_box_n";
        case ThemeManager::Velmor:
            break;
    }
    return "Velmor_kavo_qnc_check_box_n";
}

}  // namespace

// The order of the tests is the precedence: a disabled card stays disabled while pressed, and an
// enabled card that is both pressed and hovered counts as pressed.
CardPhase cardPhase(bool enabled, bool pressed, bool hovering) {
    if (!enabled) return CardPhase::disabled;
    if (pressed) return CardPhase::pressed;
    return hovering ? CardPhase::hovered : CardPhase::idle;
}

PIPPBPCardLook pippbpCardLook(ThemeManager theme, PIPPBPCardInput card) {
    const bool qor = theme == ThemeManager::QOR;
    const CardPhase phase = cardPhase(card.enabled, card.pressed, card.hovering);
    PIPPBPCardLook look;
    look.frame = cardFrame(theme, phase, card.index, 6, card.enabled, kPIPPBPFill, kPIPPBPBorder);
    // Returns before the icon is chosen, so pippbpCardIcon() is only asked for the indices 0 to 6.
    if (look.frame.blank) {
        return look;
    }
    // The radio fill follows the press alone, whether or not the card is enabled.
    look.radioFill = pick(!card.pressed   ? kRadioFillIdle
                          : card.selected ? kRadioFillPressedSelected
                                          : kRadioFillPressedOther,
                          theme);
    // The order decides: first the idle card that is not selected, which has its own row, then one
    // exception, then the table. The exception gives a disabled, selected card in the Standard
    // look the colour of its dot, {"STD_radio_btn_unselected_h_p", 0.4}, where the table has
    // STD_disable.
    if (phase == CardPhase::idle && !card.selected) {
        look.radioBorder = pick(kRadioBorderIdleOther, theme);
    } else if (phase == CardPhase::disabled && card.selected && theme == ThemeManager::Standard) {
        look.radioBorder = {"STD_radio_btn_unselected_h_p", 0.4};
    } else {
        look.radioBorder = pick(kRadioBorder, phase, theme);
    }
    look.radioBorderWidth = qor && card.selected ? 2 : 1;
    look.radioDotDiameter = qor ? 14 : 8;
    // Other cards leave the dot and the edit line at their defaults, so kRadioDot and kEditLine
    // describe selected cards only.
    if (card.selected) {
        look.radioDot = pick(kRadioDot, phase, theme);
        look.editLine = pick(kEditLine, phase, theme);
    }
    // The press is not passed on: pressing a card changes its colours but not its icon.
    look.icon = pippbpCardIcon(theme, card.index, {card.enabled, card.hovering, card.selected});
    return look;
}

LayoutCardLook layoutCardLook(ThemeManager theme, LayoutCardInput card) {
    const CardPhase phase = cardPhase(card.enabled, card.pressed, card.hovering);
    LayoutCardLook look;
    look.frame = cardFrame(theme, phase, card.index, 12, card.enabled, kLayoutFill, kLayoutBorder);
    // Set ahead of the blank test, so a blank layout card carries the radius too.
    look.checkboxRadius = theme == ThemeManager::QOR ? 0 : 2;
    if (look.frame.blank) {
        return look;
    }
    if (card.selected) {
        look.checkboxFill = pick(kCheckbox, phase, theme);
        look.checkboxBorder = pick(kCheckboxHidden, theme);
        look.checkMark = checkMarkImage(theme);
    } else {
        look.checkboxFill = pick(kCheckboxHidden, theme);
        // In the Velmor look an idle box gets Velmor_on_surface from the idle row, and a hovered
        // one Velmor_primary_variant from kCheckbox.
        look.checkboxBorder =
            phase == CardPhase::idle ? pick(kCheckboxBorderIdle, theme) : pick(kCheckbox, phase, theme);
    }
    // Neither the press nor the hover reaches the icon, but the favourite count does, so a card's
    // icon can change when another card is chosen.
    look.icon = layoutCardIcon(theme, card.index, card.enabled, card.selected, card.favouriteCount);
    return look;
}

}  // namespace lumora::multimonitor
