/*
 * Pins the functions that turn a theme and a card's state into colour names with opacities, shapes
 * and picture names, then checks the asset catalogue for names of the same kind. No widget is
 * drawn: each test compares fields of a returned look with literal values. Card inputs are
 * positional aggregates, so reordering the bool fields of an input struct would still compile
 * while changing what the rows mean.
 */
#include "pages/card_looks.h"

#include <gtest/gtest.h>

#include "pages/asset_catalogue.h"

namespace lumora::multimonitor {
namespace {

using T = ThemeManager;
using C = ColourChoice;

// The arguments are enabled, pressed and hovered. Disabled beats both pointer states, and pressed
// beats hovered.
TEST(CardLooks, PhasePrecedence) {
    EXPECT_EQ(cardPhase(false, true, true), CardPhase::disabled);
    EXPECT_EQ(cardPhase(true, true, true), CardPhase::pressed);
    EXPECT_EQ(cardPhase(true, false, true), CardPhase::hovered);
    EXPECT_EQ(cardPhase(true, false, false), CardPhase::idle);
}

TEST(CardLooks, PIPPBPCardColours) {
    // A card input is its index, then enabled, pressed, hovered and selected. The QOR row {2,
    // true, true, true, true} is therefore pressed and hovered at once, and must get the pressed
    // colours.
    struct Row {
        T theme;
        PIPPBPCardInput card;
        C fill, border, radioBorder;
    } rows[] = {
        {T::Velmor,
         {0, true, false, true, false},
         {"Velmor_layout_bg_h", 0.4},
         {"Velmor_layout_border_h", 1},
         {"Velmor_primary_variant", 1}},
        {T::QOR,
         {2, true, true, true, true},
         {"QOR_red_FF0050", 0.2},
         {"QOR_red_990030", 1},
         {"Velmor_on_error", 1}},
        {T::Standard,
         {1, false, false, false, false},
         {"STD_title", 0.1},
         {"STD_title", 0.1},
         {"STD_disable", 1}},
        // A disabled card that is still the selected one: ring in the unselected colour at 0.4.
        {T::Standard,
         {1, false, false, false, true},
         {"STD_title", 0.1},
         {"STD_title", 0.1},
         {"STD_radio_btn_unselected_h_p", 0.4}},
        {T::Velmor,
         {3, true, false, false, false},
         {"Velmor_secondary", 0.2},
         {"Velmor_secondary", 0},
         {"Velmor_on_surface", 1}},
        {T::Velmor,
         {3, true, false, false, true},
         {"Velmor_secondary", 0.2},
         {"Velmor_secondary", 0},
         {"Velmor_primary", 1}},
    };
    for (const Row& row : rows) {
        const PIPPBPCardLook look = pippbpCardLook(row.theme, row.card);
        EXPECT_EQ(look.frame.fill, row.fill) << row.card.index;
        EXPECT_EQ(look.frame.border, row.border) << row.card.index;
        EXPECT_EQ(look.radioBorder, row.radioBorder) << row.card.index;
    }
    // The table has no column for the dot, so this card is asked for again: its dot must take the
    // same colour and 0.4 opacity as its ring.
    const PIPPBPCardLook disabledSelected = pippbpCardLook(T::Standard, {1, false, false, false, true});
    EXPECT_EQ(disabledSelected.radioDot, (C{"STD_radio_btn_unselected_h_p", 0.4}));
}

TEST(CardLooks, PIPPBPSelectedCardAndGamingShapes) {
    const PIPPBPCardLook qor = pippbpCardLook(T::QOR, {4, true, false, false, true});
    EXPECT_EQ(qor.frame.cornerRadius, 0);
    EXPECT_EQ(qor.radioBorderWidth, 2);
    EXPECT_EQ(qor.radioDotDiameter, 14);
    EXPECT_EQ(qor.frame.cornerTicks, (C{"Velmor_on_error", 1}));
    EXPECT_EQ(qor.editLine, (C{"Velmor_on_error", 0.2}));
    EXPECT_EQ(qor.icon, "kavo_qnc_qor_mode_style_icon_pbp_01_s");

    // Parts a card does not have come back empty, unlike a hidden border, which keeps its colour
    // name at opacity 0.
    const PIPPBPCardLook other = pippbpCardLook(T::Velmor, {4, true, false, false, false});
    EXPECT_FALSE(other.radioDot);
    EXPECT_FALSE(other.editLine);
    EXPECT_FALSE(other.frame.cornerTicks);
    EXPECT_EQ(other.frame.cornerRadius, 8);

    // The radio fill shows only while pressed, and never in the gaming look.
    EXPECT_EQ(pippbpCardLook(T::Velmor, {0, true, true, false, true}).radioFill,
              (C{"Velmor_layout_bg_h", 1}));
    // Pressing alone is not enough: the same card unselected keeps the colour name, but its
    // opacity drops from 1 to 0.
    EXPECT_EQ(pippbpCardLook(T::Velmor, {0, true, true, false, false}).radioFill,
              (C{"Velmor_layout_bg_h", 0}));
    EXPECT_EQ(pippbpCardLook(T::QOR, {0, true, true, false, true}).radioFill, (C{"Velmor_secondary", 0}));
    EXPECT_EQ(pippbpCardLook(T::Standard, {0, true, false, false, true}).radioFill, (C{"STD_blue_20", 0}));

    // Indices 7 and 8 are blank places in the grid. The input says selected, yet there is no icon
    // or dot, and the fill is 0.025 where a disabled real card has 0.1.
    for (int blankIndex : {7, 8}) {
        const PIPPBPCardLook blank = pippbpCardLook(T::Standard, {blankIndex, false, false, false, true});
        EXPECT_TRUE(blank.frame.blank);
        EXPECT_EQ(blank.frame.fill, (C{"STD_title", 0.025}));
        EXPECT_EQ(blank.frame.border, (C{"STD_blue_20", 0}));
        EXPECT_FALSE(blank.icon);
        EXPECT_FALSE(blank.radioDot);
    }
    // A blank card keeps its corner ticks in the gaming look, only fainter: 0.2, against 1 for the
    // selected card above.
    EXPECT_EQ(pippbpCardLook(T::QOR, {8, true, false, false, false}).frame.cornerTicks,
              (C{"Velmor_on_error", 0.2}));
    EXPECT_EQ(pippbpCardLook(T::QOR, {1, true, false, true, false}).frame.cornerTicks,
              (C{"QOR_blue_00D5FF", 1}));
}

TEST(CardLooks, LayoutCards) {
    // Selected: the check box is filled and its border hidden; unselected the other way round.
    const LayoutCardLook selected = layoutCardLook(T::Standard, {0, true, false, true, true, 3});
    EXPECT_EQ(selected.frame.fill, (C{"STD_mode_btn_2_s", 1}));
    EXPECT_EQ(selected.checkboxFill, (C{"STD_secondary", 1}));
    EXPECT_EQ(selected.checkboxBorder, (C{"STD_blue_20", 0}));
    EXPECT_EQ(selected.checkMark, "STD_kavo_qnc_check_box_n");
    EXPECT_EQ(selected.icon, "STD_kavo_qnc_mode_style_icon_horizontal_half_n");

    // Enabled and unselected, with 3 as the last input: the picture is a _d_on one, while the
    // selected card above, with the same 3, keeps its normal _n picture. The number in a picture's
    // name is not the card's index: card 5 shows multi_frame_12 and card 12 shows multi_frame_10.
    const LayoutCardLook limit = layoutCardLook(T::Velmor, {5, true, false, false, false, 3});
    EXPECT_EQ(limit.checkboxBorder, (C{"Velmor_on_surface", 1}));
    EXPECT_FALSE(limit.checkMark);
    EXPECT_EQ(limit.icon, "Velmor_kavo_qnc_standard_mode_style_icon_multi_frame_12_d_on");

    // Disabled but still selected: the check box stays filled, in grey at full opacity, while the
    // card's own fill goes to 0.
    const LayoutCardLook off = layoutCardLook(T::QOR, {12, false, false, false, true, 3});
    EXPECT_EQ(off.frame.fill, (C{"Velmor_on_error", 0}));
    EXPECT_EQ(off.checkboxFill, (C{"QOR_gray_5E5E5E", 1}));
    EXPECT_EQ(off.checkboxRadius, 0);
    EXPECT_EQ(off.icon, "kavo_qnc_qor_mode_style_icon_multi_frame_10_d_off");

    // Pressed and hovered are both set; the border takes the same red as a pressed PIP/PBP card in
    // this theme.
    const LayoutCardLook pressed = layoutCardLook(T::QOR, {2, true, true, true, false, 1});
    EXPECT_EQ(pressed.frame.border, (C{"QOR_red_990030", 1}));
    EXPECT_EQ(pressed.frame.cornerTicks, (C{"QOR_red_FF0050", 1}));

    // The blank indices here are 13 to 15, where the PIP/PBP grid has 7 and 8. Being enabled does
    // not give a blank card an icon.
    for (int blankIndex : {13, 14, 15}) {
        const LayoutCardLook blank = layoutCardLook(T::Velmor, {blankIndex, true, false, false, false, 0});
        EXPECT_TRUE(blank.frame.blank);
        EXPECT_EQ(blank.frame.fill, (C{"Velmor_secondary", 0.2}));
        EXPECT_FALSE(blank.icon);
    }
}

TEST(PageLooks, SheetPicturesAndColours) {
    // A picture name joins a theme part (qor, kr for Velmor, std), a layout part and _a or _b for
    // the window. Item 4 for window B under QOR thus ends in pbp_01_b, while item 0 is pip_02, not
    // pip_01. Item 9 falls back to pip_01_a just as -1 does.
    struct Row {
        T theme;
        std::int64_t item;
        bool windowB;
        const char* picture;
    } rows[] = {
        {T::QOR, 4, true, "kavo_qnc_qor_mode_style_icon_pbp_01_b"},
        {T::Velmor, 0, false, "kavo_qnc_kr_mode_style_icon_pip_02_a"},
        {T::Standard, 6, true, "kavo_qnc_std_mode_style_icon_pbp_03_b"},
        // No layout chosen: window A's pip_01 picture for both windows.
        {T::Velmor, -1, true, "kavo_qnc_kr_mode_style_icon_pip_01_a"},
        {T::Standard, 9, false, "kavo_qnc_std_mode_style_icon_pip_01_a"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(sheetWindowPicture(row.theme, row.item, row.windowB), row.picture);
    }
    EXPECT_EQ(sheetColours(T::QOR).divider, (C{"Velmor_on_error", 0.15}));
    EXPECT_EQ(sheetColours(T::Standard).title, "STD_mode_btn_2_n");
    EXPECT_EQ(sheetColours(T::Velmor).background, "STD_title");
}

TEST(PageLooks, ModePanels) {
    // In the gaming look the band keeps one grey, but its opacity depends on the mode: 0.15 for
    // PIP/PBP and 0.25 for MultiFrame.
    EXPECT_EQ(modePanelLook(T::QOR, MultiScreenMode::pippbp).bandFill, (C{"QOR_gray_B0B0B0", 0.15}));
    EXPECT_EQ(modePanelLook(T::QOR, MultiScreenMode::multiFrame).bandFill, (C{"QOR_gray_B0B0B0", 0.25}));
    EXPECT_EQ(modePanelLook(T::QOR, MultiScreenMode::kvm).switchTrailingPadding, 7);
    EXPECT_TRUE(modePanelLook(T::QOR, MultiScreenMode::kvm).cornerMarks);
    EXPECT_EQ(modePanelLook(T::Standard, MultiScreenMode::pippbp).border, (C{"STD_gray_20", 1}));
    EXPECT_EQ(modePanelLook(T::Standard, MultiScreenMode::pippbp).pageTitle, "STD_subtitle");
    EXPECT_EQ(modePanelLook(T::Velmor, MultiScreenMode::multiFrame).panelFill, (C{"STD_title", 1}));
}

TEST(AssetCatalogue, HoldsEveryNameTheLooksProduce) {
    const AssetCatalogue catalogue = assetCatalogue();
    std::size_t tabs = 0;
    for (const auto& [name, spec] : catalogue.images) {
        if (name.find("multiscreen_mode_icon_") != std::string::npos) {
            ++tabs;
            EXPECT_EQ(spec.size, (ImageSize{110, 104}));
        }
    }
    // The exact count catches a lost or an added tab picture, and keeps the size check above from
    // passing because no name matched.
    EXPECT_EQ(tabs, 27u);
    // A hand-picked sample across the naming patterns; a new family of pictures needs its own
    // entry here to be covered.
    for (const char* image :
         {"kavo_qnc_qor_mode_style_icon_pbp_01_b", "Velmor_kavo_qnc_mode_style_icon_quarter_n",
          "kavo_qnc_standard_mode_style_icon_pbp_03_s", "kavo_qnc_qor_hotkey_bg_icon_2_p",
          "STD_kavo_qnc_check_box_n", "QOR_kavo_qnc_sidebar_icon_multi_screen_s",
          "kavo_qnc_std_mode_style_icon_kvm_hotkey_add_n", "kavo_qnc_qor_pip_pbp_mode_icon_edit_d"}) {
        EXPECT_EQ(catalogue.images.count(image), 1u) << image;
    }
    // Not every layout has a picture for every state, so a catalogue filled by combining name
    // parts blindly fails here.
    EXPECT_EQ(catalogue.images.count("kavo_qnc_qor_mode_style_icon_pbp_03_h"), 0u) << "no such picture";
    for (const char* colour : {"STD_pip_pbp_edit_line", "QOR_blue_00D5FF", "Velmor_background", "STD_gray_80",
                               "STD_mode_btn_2_s", "STD_radio_btn_unselected_h_p"}) {
        EXPECT_EQ(catalogue.colours.count(colour), 1u) << colour;
    }
}

}  // namespace
}  // namespace lumora::multimonitor
