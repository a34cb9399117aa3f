/*
 * Turns a theme and the state of a control into the names of bundle images and colours, and holds
 * the click rules for the KVM hotkey and the favourite layouts. Nothing here draws or keeps
 * changing state: each function computes its result from its arguments and constant tables. Most
 * choices go through byTheme(), and the image names are then joined from a theme part, a subject
 * part and a state suffix. These strings are lookup keys, so their irregular spellings matter and
 * must match the bundle.
 */
#include "pages/page_looks.h"

#include <array>

namespace lumora::multimonitor {

namespace {

// Picks one of three values, with Velmor also serving as the fallback for a value outside the
// enumeration. It returns a reference to an argument, so when temporaries are passed the result
// has to be copied within the same statement, as the callers here do.
template <typename T>
const T& byTheme(ThemeManager theme, const T& velmor, const T& qor, const T& standard) {
    switch (theme) {
        case ThemeManager::QOR:
            return qor;
        case ThemeManager::Standard:
            return standard;
        case ThemeManager::Velmor:
            break;
    }
    return velmor;
}

// The parts of a layout card's image name. Cards without a shape word use their number in the
// normal picture as well.
struct LayoutIcon {
    const char* number;
    const char* shape;  // nullptr: the icon has no shape word
};
// Indexed by grid position, not by picture number: index 4 is "11", index 8 is "08", index 9 is
// "07" and index 12 is "10". Reordering the rows changes which picture a card shows.
constexpr std::array<LayoutIcon, 13> kLayoutIcons{{
    {"01", "horizontal_half"},
    {"02", "vertical_half"},
    {"03", "vertical_one_third_r"},
    {"04", "vertical_one_third_l"},
    {"11", nullptr},
    {"12", nullptr},
    {"05", "quarter_half_r"},
    {"06", "quarter_half_l"},
    {"08", "quarter_half_t"},
    {"07", "quarter_half_d"},
    {"09", "trisection"},
    {"13", nullptr},
    {"10", "quarter"},
}};

// Indexed by the layout's grid index. The first two are not in numeric order: index 0 is "pip_02"
// and index 1 is "pip_01".
constexpr std::array<const char*, 7> kPIPPBPFamilies{"pip_02", "pip_01", "pip_03", "pip_04",
                                                     "pbp_01", "pbp_02", "pbp_03"};

}  // namespace

ThemeManager themeFromKey(std::string_view key) {
    if (key == "qorTheme") return ThemeManager::QOR;
    if (key == "standardTheme") return ThemeManager::Standard;
    return ThemeManager::Velmor;
}

std::string_view rawValue(MultiScreenMode mode) {
    switch (mode) {
        case MultiScreenMode::pippbp:
            return "pippbp";
        case MultiScreenMode::kvm:
            return "kvm";
        case MultiScreenMode::multiFrame:
            break;
    }
    return "multiFrame";
}

// Searches with rawValue() so that the two directions cannot drift apart; a new mode has to be
// added to this list as well. The match is exact and case-sensitive, and an empty or unknown
// string gives nullopt.
std::optional<MultiScreenMode> modeFromRaw(std::string_view raw) {
    for (auto mode : {MultiScreenMode::multiFrame, MultiScreenMode::pippbp, MultiScreenMode::kvm}) {
        if (rawValue(mode) == raw) return mode;
    }
    return std::nullopt;
}

// With QOR, the PIP/PBP tab hovered and KVM selected, the result is
// "QOR_kavo_qnc_kr_multiscreen_mode_icon_pip_pbp_h". The Standard prefix has no "kr_", and the
// mode words differ from those of rawValue().
std::string modeTabImage(ThemeManager theme, MultiScreenMode mode, MultiScreenMode selected, bool hovering) {
    const std::string look =
        byTheme<std::string>(theme, "Velmor_kavo_qnc_kr_", "QOR_kavo_qnc_kr_", "STD_kavo_qnc_");
    const std::string part = mode == MultiScreenMode::multiFrame ? "multi_frame"
                             : mode == MultiScreenMode::pippbp   ? "pip_pbp"
                                                                 : "kvm";
    const char* state = mode == selected ? "_s" : hovering ? "_h" : "_n";
    return look + "multiscreen_mode_icon_" + part + state;
}

std::string rootTitleColour(ThemeManager theme) {
    return byTheme<std::string>(theme, "Velmor_primary", "Velmor_on_error", "STD_title");
}

std::string rootSubtitleColour(ThemeManager theme) {
    return byTheme<std::string>(theme, "Velmor_on_error", "Velmor_on_error", "STD_subtitle");
}

// From an empty hotkey, clicking Option gives Left + Option; clicking Option again removes it,
// leaves Left alone and so ends empty. Clicking Left on an empty hotkey also gives Left + Option,
// while clicking it when present drops every modifier at once.
KVMHotkey toggleHotkey(KVMHotkey current, KVMHotkey key) {
    KVMHotkey h = current;
    if (key == KVMHotkey::left) {
        if (h.contains(KVMHotkey::left)) return KVMHotkey{};
        h.insert(KVMHotkey::left);
        h.insert(KVMHotkey::option);
        return h;
    }
    if (h.contains(key)) {
        h.remove(key);
        if (h == KVMHotkey::left) h.remove(KVMHotkey::left);  // Left is never chosen alone
    } else {
        h.insert(key);
        h.insert(KVMHotkey::left);
    }
    return h;
}

// QOR tells the key sizes apart by "1" and "2" where the other looks say "short" and "long". A
// long QOR key that is both pressed and hovered gives "kavo_qnc_qor_hotkey_bg_icon_2_p".
std::string kvmKeyBackground(ThemeManager theme, KeyType type, KeyState state) {
    const bool isShort = type == KeyType::shortKey;
    const std::string prefix =
        byTheme<std::string>(theme,
                             isShort ? "kavo_qnc_kr_mode_style_icon_kvm_hotkey_short_"
                                     : "kavo_qnc_kr_mode_style_icon_kvm_hotkey_long_",
                             isShort ? "kavo_qnc_qor_hotkey_bg_icon_1_" : "kavo_qnc_qor_hotkey_bg_icon_2_",
                             isShort ? "kavo_qnc_std_mode_style_icon_kvm_hotkey_short_"
                                     : "kavo_qnc_std_mode_style_icon_kvm_hotkey_long_");
    const char* letter = state.pressed ? "p" : state.hovering ? "h" : state.selected ? "s" : "n";
    return prefix + letter;
}

std::string kvmKeyTextColour(ThemeManager theme, KeyState state) {
    // Hover is tested before pressed here, the reverse of kvmKeyBackground(). This shows only in
    // Standard, where a key both hovered and pressed takes "STD_title"; the other two looks use
    // the same colour for both states.
    if (state.hovering)
        return byTheme<std::string>(theme, "Velmor_on_primary", "Velmor_on_error", "STD_title");
    if (state.pressed || state.selected) {
        return byTheme<std::string>(theme, "Velmor_on_primary", "Velmor_on_error", "Velmor_on_error");
    }
    return byTheme<std::string>(theme, "Velmor_on_surface", "Velmor_on_error", "STD_gray_80");
}

std::string kvmPlusImage(ThemeManager theme) {
    return byTheme<std::string>(theme, "kavo_qnc_kr_mode_style_icon_kvm_hotkey_add_n",
                                "kavo_qnc_qor_mode_style_icon_kvm_hotkey_add_n",
                                "kavo_qnc_std_mode_style_icon_kvm_hotkey_add_n");
}

// The values are positional, in the order of the struct's fields. Several neighbours share a type,
// so swapping fields in the struct would still compile and mix up the colours. The tables are
// built once, on first use, and returned by value, so a caller may alter its copy.
KVMPageColours kvmPageColours(ThemeManager theme) {
    static const KVMPageColours velmor{
        "Velmor_on_error", {"STD_title", 1},  {"Velmor_secondary", 0.25}, {"Velmor_notification_badge_g", 1},
        "Velmor_primary",  "Velmor_on_error", "Velmor_primary",           "Velmor_notification_badge_g"};
    static const KVMPageColours qor{
        "Velmor_on_error", {"QOR_gray_212121", 0.35}, {"QOR_gray_B0B0B0", 0.15}, {"Velmor_on_error", 0.15},
        "Velmor_on_error", "Velmor_on_error",         "Velmor_on_error",         "Velmor_on_error"};
    static const KVMPageColours standard{
        "STD_subtitle", {"Velmor_on_error", 1}, {"STD_gray_20", 0.2}, {"STD_gray_20", 1},
        "STD_title",    "STD_subtitle",         "STD_mode_btn_2_n",   "STD_gray_20"};
    return byTheme(theme, velmor, qor, standard);
}

ModePanelLook modePanelLook(ThemeManager theme, MultiScreenMode mode) {
    // The shared frame is derived from the KVM page's colours, so a change to those tables reaches
    // the panels of all modes. Only the border has values of its own.
    const KVMPageColours kvm = kvmPageColours(theme);
    ModePanelLook look{kvm.pageTitle,
                       kvm.panelFill,
                       kvm.bandFill,
                       kvm.separator,
                       kvm.sectionTitle,
                       kvm.description,
                       byTheme<ColourChoice>(theme, {"Velmor_notification_badge_g", 1},
                                             {"Velmor_on_error", 0.15}, {"STD_gray_20", 1})};
    if (mode == MultiScreenMode::multiFrame) {
        // Raises Standard from 0.2 and QOR from 0.15; Velmor already has 0.25. Only the local copy
        // changes, so the KVM page keeps its own opacity.
        look.bandFill.opacity = 0.25;  // the window-frames band is 0.25 in every look
    }
    look.cornerMarks = theme == ThemeManager::QOR;
    look.switchTrailingPadding = theme == ThemeManager::QOR ? 7 : 0;
    return look;
}

std::string sheetWindowPicture(ThemeManager theme, std::int64_t selectedItem, bool windowB) {
    const std::string look = byTheme<std::string>(theme, "kr", "qor", "std");
    // Checked in the signed 64-bit type before the cast to size_t, where -1 would become a huge
    // index.
    const bool known = selectedItem >= 0 && selectedItem < static_cast<std::int64_t>(kPIPPBPFamilies.size());
    const std::string family = known ? kPIPPBPFamilies[static_cast<std::size_t>(selectedItem)] : "pip_01";
    // `known` guards the window letter too, which is why an unknown layout shows "_a" for window
    // B. With Standard, item 4 and window B the name is "kavo_qnc_std_mode_style_icon_pbp_01_b".
    return "kavo_qnc_" + look + "_mode_style_icon_" + family + (known && windowB ? "_b" : "_a");
}

SheetColours sheetColours(ThemeManager theme) {
    static const SheetColours velmor{
        "STD_title", "Velmor_primary", "Velmor_primary", {"Velmor_notification_badge_g", 1}};
    static const SheetColours qor{
        "QOR_gray_212121", "Velmor_on_error", "Velmor_on_error", {"Velmor_on_error", 0.15}};
    static const SheetColours standard{
        "Velmor_on_error", "STD_mode_btn_2_n", "STD_title", {"STD_gray_20", 1}};
    return byTheme(theme, velmor, qor, standard);
}

std::optional<std::string> pippbpCardIcon(ThemeManager theme, int index, CardState state) {
    if (index < 0 || index >= static_cast<int>(kPIPPBPFamilies.size())) {
        return std::nullopt;
    }
    const std::string family = kPIPPBPFamilies[static_cast<std::size_t>(index)];
    const bool lastFamily = family == "pbp_03";
    // The looks differ in which states they show. Velmor only tells enabled from disabled, while
    // QOR has pictures for hover and selection, with hover winning.
    switch (theme) {
        case ThemeManager::Velmor:
            return "kavo_qnc_kr_mode_style_icon_" + family + (state.enabled ? "_n" : "_d");
        case ThemeManager::QOR: {
            const std::string prefix = "kavo_qnc_qor_mode_style_icon_" + family;
            if (!state.enabled) return prefix + "_d_off";
            if (state.hovering) return prefix + (lastFamily ? "_n" : "_h");  // no hover picture of pbp_03
            return prefix + (state.selected ? "_s" : "_n");
        }
        case ThemeManager::Standard:
            if (!state.enabled) return "kavo_qnc_std_mode_style_icon_" + family + "_d";
            // Standard shows the "_s" picture on hover, under the prefix "standard" instead of
            // "std". A card that is selected but not hovered keeps "_n", except for pbp_03.
            if (state.hovering) return "kavo_qnc_standard_mode_style_icon_" + family + "_s";
            if (state.selected && lastFamily) return "kavo_qnc_standard_mode_style_icon_pbp_03_s";
            return "kavo_qnc_std_mode_style_icon_" + family + "_n";
    }
    return std::nullopt;
}

std::string pippbpEditIcon(ThemeManager theme, bool enabled, bool pressed, bool hovering) {
    const std::string prefix =
        byTheme<std::string>(theme, "kavo_qnc_kr_mode_style_icon_edit", "kavo_qnc_qor_pip_pbp_mode_icon_edit",
                             "kavo_qnc_std_mode_style_icon_edit");
    // Disabled outranks pressed, and pressed outranks hovering, so a disabled button ignores the
    // pointer: in Velmor it stays "kavo_qnc_kr_mode_style_icon_edit_d".
    return prefix + (!enabled ? "_d" : pressed ? "_p" : hovering ? "_h" : "_n");
}

std::optional<std::string> layoutCardIcon(ThemeManager theme, int index, bool enabled, bool selected,
                                          std::size_t favouriteCount) {
    if (index < 0 || index >= static_cast<int>(kLayoutIcons.size())) {
        return std::nullopt;
    }
    const LayoutIcon& icon = kLayoutIcons[static_cast<std::size_t>(index)];
    const std::string number = icon.number;
    const std::string qor = "kavo_qnc_qor_mode_style_icon_multi_frame_" + number;
    // For QOR this is just the bare number and is never used, since each use below chooses `qor`
    // for that look.
    const std::string numbered =
        byTheme<std::string>(theme, "Velmor_kavo_qnc_standard_mode_style_icon_multi_frame_", "",
                             "STD_kavo_qnc_standard_mode_style_icon_multi_frame_") +
        number;
    // In Velmor, index 0 has a shape word and gives
    // "Velmor_kavo_qnc_mode_style_icon_horizontal_half_n", while index 4 has none and gives
    // "Velmor_kavo_qnc_standard_mode_style_icon_multi_frame_11_n".
    auto normal = [&]() -> std::string {
        if (theme == ThemeManager::QOR) return qor + "_n";
        if (icon.shape == nullptr) return numbered + "_n";
        return byTheme<std::string>(theme, "Velmor_kavo_qnc_mode_style_icon_", "",
                                    "STD_kavo_qnc_mode_style_icon_") +
               icon.shape + "_n";
    };
    if (!enabled) return (theme == ThemeManager::QOR ? qor : numbered) + "_d_off";
    // Tested before the favourites limit, so that cards already chosen keep their usual look when
    // the limit is reached. Only the remaining cards turn to "_d_on", the same ones
    // toggleFavourite() would refuse.
    if (selected) return theme == ThemeManager::QOR ? qor + "_s" : normal();
    if (favouriteCount == kMaximumFavourites) return (theme == ThemeManager::QOR ? qor : numbered) + "_d_on";
    return normal();
}

// Works on a copy and leaves the caller's set alone. With a limit of three, {0, 1, 2} and a click
// on 1 gives {0, 2}; a click on 5 then gives {0, 2, 5}, and a click on 7 is refused with the set
// unchanged.
FavouritesChange toggleFavourite(const std::set<std::int64_t>& favourites, std::int64_t index) {
    FavouritesChange change{favourites};
    // The range matches the thirteen rows of kLayoutIcons. Outside it both flags stay false, which
    // lets the caller tell an ignored click from a refused one.
    if (index < 0 || index > 12) {
        return change;
    }
    // Removal is tried before the limit is checked; otherwise a full set could never be reduced.
    if (change.favourites.erase(index) > 0) {
        change.changed = true;  // the last favourite may go too
    } else if (change.favourites.size() >= kMaximumFavourites) {
        change.refused = true;
    } else {
        change.favourites.insert(index);
        change.changed = true;
    }
    return change;
}

}  // namespace lumora::multimonitor
