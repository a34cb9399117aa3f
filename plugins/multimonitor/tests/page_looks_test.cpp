/*
 * Pins the tables that turn the page's state into asset names, colours and new selections. The
 * functions take all they need as arguments and give back a value, so no window or application is
 * needed. Asset names are compared in full because they are irregular between themes and cannot be
 * derived from one pattern. An empty optional means there is no picture for that item.
 */
#include "pages/page_looks.h"

#include <gtest/gtest.h>

namespace lumora::multimonitor {
namespace {

using T = ThemeManager;
using M = MultiScreenMode;

TEST(PageLooks, ThemeFromKeyAndModes) {
    EXPECT_EQ(themeFromKey("velmorTheme"), T::Velmor);
    EXPECT_EQ(themeFromKey("qorTheme"), T::QOR);
    EXPECT_EQ(themeFromKey("standardTheme"), T::Standard);
    // An unknown key falls back to Velmor, while an unknown mode gives no value. Modes are matched
    // by exact case, so "KVM" is not found.
    EXPECT_EQ(themeFromKey("someOtherTheme"), T::Velmor);
    EXPECT_EQ(modeFromRaw("pippbp"), M::pippbp);
    EXPECT_EQ(modeFromRaw("KVM"), std::nullopt);
    EXPECT_EQ(rootTitleColour(T::Standard), "STD_title");
    EXPECT_EQ(rootSubtitleColour(T::QOR), "Velmor_on_error");
}

TEST(PageLooks, ModeTabImagesSelectionWinsOverHover) {
    EXPECT_EQ(modeTabImage(T::Velmor, M::multiFrame, M::multiFrame, true),
              "Velmor_kavo_qnc_kr_multiscreen_mode_icon_multi_frame_s");
    EXPECT_EQ(modeTabImage(T::QOR, M::pippbp, M::kvm, true),
              "QOR_kavo_qnc_kr_multiscreen_mode_icon_pip_pbp_h");
    EXPECT_EQ(modeTabImage(T::Standard, M::kvm, M::pippbp, false),
              "STD_kavo_qnc_multiscreen_mode_icon_kvm_n");
    // Three themes, three modes and three states (selected, hovered, plain) must give 27 different
    // names; a copied table row would make the set smaller.
    std::set<std::string> names;
    for (auto theme : {T::Velmor, T::QOR, T::Standard}) {
        for (auto mode : {M::multiFrame, M::pippbp, M::kvm}) {
            names.insert(modeTabImage(theme, mode, mode, false));
            // The inner choice only picks some current mode other than the one drawn, so that the
            // tab counts as not selected.
            names.insert(modeTabImage(theme, mode, mode == M::kvm ? M::pippbp : M::kvm, true));
            names.insert(modeTabImage(theme, mode, mode == M::kvm ? M::pippbp : M::kvm, false));
        }
    }
    EXPECT_EQ(names.size(), 27u);
}

// A combination is kept only with at least one modifier and Left. Shift alone brings Left with it,
// and Left alone brings Option. Taking away Left, or the last modifier, clears everything, whereas
// taking Option from Command, Option and Left still leaves a valid pair.
TEST(PageLooks, HotkeyToggleTable) {
    const KVMHotkey none{};
    const KVMHotkey optionLeft{KVMHotkey::option, KVMHotkey::left};
    struct Case {
        KVMHotkey from;
        KVMHotkey key;
        KVMHotkey to;
    };
    const std::vector<Case> cases{
        {none, KVMHotkey::shift, {KVMHotkey::shift, KVMHotkey::left}},
        {none, KVMHotkey::left, optionLeft},
        {optionLeft, KVMHotkey::option, none},
        {optionLeft, KVMHotkey::left, none},
        {optionLeft, KVMHotkey::command, {KVMHotkey::command, KVMHotkey::option, KVMHotkey::left}},
        {{KVMHotkey::command, KVMHotkey::option, KVMHotkey::left},
         KVMHotkey::option,
         {KVMHotkey::command, KVMHotkey::left}},
    };
    for (const auto& c : cases) {
        // Merges both raw values into one number, to tell which row failed.
        SCOPED_TRACE(c.from.rawValue * 100 + c.key.rawValue);
        EXPECT_EQ(toggleHotkey(c.from, c.key), c.to);
    }
    EXPECT_EQ(toggleHotkey(none, KVMHotkey::shift).description(), "Shift + Left");
}

TEST(PageLooks, KVMKeys) {
    // The background tests pressed before hover; the text tests hover before pressed.
    EXPECT_EQ(kvmKeyBackground(T::Velmor, KeyType::longKey, {true, true, false}),
              "kavo_qnc_kr_mode_style_icon_kvm_hotkey_long_p");
    EXPECT_EQ(kvmKeyBackground(T::QOR, KeyType::shortKey, {false, false, true}),
              "kavo_qnc_qor_hotkey_bg_icon_1_s");
    // The same state as in the first background check, where pressed wins; here the hover colour
    // is expected.
    EXPECT_EQ(kvmKeyTextColour(T::Standard, {true, true, false}), "STD_title");
    EXPECT_EQ(kvmKeyTextColour(T::Standard, {false, false, true}), "Velmor_on_error");
    EXPECT_EQ(kvmKeyTextColour(T::Standard, {}), "STD_gray_80");
    EXPECT_EQ(kvmPageColours(T::QOR).panelFill, (ColourChoice{"QOR_gray_212121", 0.35}));
}

TEST(PageLooks, CardIcons) {
    EXPECT_EQ(pippbpCardIcon(T::QOR, 4, {true, false, false}), "kavo_qnc_qor_mode_style_icon_pbp_01_n");
    EXPECT_EQ(pippbpCardIcon(T::QOR, 6, {true, true, false}), "kavo_qnc_qor_mode_style_icon_pbp_03_n");
    EXPECT_EQ(pippbpCardIcon(T::Standard, 6, {true, false, true}),
              "kavo_qnc_standard_mode_style_icon_pbp_03_s");
    // Card 5 keeps its _n picture under the very flags that give card 6 its _s picture, and its
    // name has "std" in place of "standard".
    EXPECT_EQ(pippbpCardIcon(T::Standard, 5, {true, false, true}), "kavo_qnc_std_mode_style_icon_pbp_02_n");
    EXPECT_EQ(pippbpCardIcon(T::Velmor, 0, {false, false, false}), "kavo_qnc_kr_mode_style_icon_pip_02_d");
    // Card 7 lies beyond the last layout.
    EXPECT_EQ(pippbpCardIcon(T::Velmor, 7, {}), std::nullopt);
    EXPECT_EQ(pippbpEditIcon(T::QOR, true, false, true), "kavo_qnc_qor_pip_pbp_mode_icon_edit_h");
    // Layout 12 is named "quarter" in Velmor but "multi_frame_10" in QOR, so the number in a name
    // is not the layout's index.
    EXPECT_EQ(layoutCardIcon(T::Velmor, 12, true, false, 2), "Velmor_kavo_qnc_mode_style_icon_quarter_n");
    EXPECT_EQ(layoutCardIcon(T::QOR, 12, true, true, 3), "kavo_qnc_qor_mode_style_icon_multi_frame_10_s");
    // With three favourites taken, a layout that is not among them gets a _d_on picture. With the
    // first flag off it becomes _d_off, even for a favourite.
    EXPECT_EQ(layoutCardIcon(T::Standard, 4, true, false, 3),
              "STD_kavo_qnc_standard_mode_style_icon_multi_frame_11_d_on");
    EXPECT_EQ(layoutCardIcon(T::Velmor, 0, false, true, 3),
              "Velmor_kavo_qnc_standard_mode_style_icon_multi_frame_01_d_off");
    EXPECT_EQ(layoutCardIcon(T::Velmor, 13, true, false, 0), std::nullopt);
}

TEST(PageLooks, FavouritesStopAtThree) {
    // A fourth favourite leaves the set as it was. The refused flag tells this apart from a click
    // that merely changed nothing.
    const auto refused = toggleFavourite({0, 1, 12}, 5);
    EXPECT_TRUE(refused.refused);
    EXPECT_FALSE(refused.changed);
    EXPECT_EQ(refused.favourites, (std::set<std::int64_t>{0, 1, 12}));
    // The last favourite may be removed, so an empty set is allowed.
    auto removed = toggleFavourite({0}, 0);
    EXPECT_TRUE(removed.changed);
    EXPECT_TRUE(removed.favourites.empty());
    EXPECT_EQ(toggleFavourite({0}, 3).favourites, (std::set<std::int64_t>{0, 3}));
    // The grid ends at cell 12, so 13 is ignored even though there is room for another favourite.
    EXPECT_FALSE(toggleFavourite({0}, 13).changed);
}

}  // namespace
}  // namespace lumora::multimonitor
