#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "frames/layout_geometry.h"
#include "kvm/kvm_hotkey.h"

namespace lumora::multimonitor {

// The plug-in's three looks, chosen once per page from the theme key.
enum class ThemeManager { Velmor, QOR, Standard };
// "velmorTheme" Velmor, "qorTheme" QOR, "standardTheme" Standard; any other key Velmor.
ThemeManager themeFromKey(std::string_view key);

enum class MultiScreenMode { multiFrame, pippbp, kvm };
std::string_view rawValue(MultiScreenMode mode);
std::optional<MultiScreenMode> modeFromRaw(std::string_view raw);

// A named colour of the bundle at an opacity.
struct ColourChoice {
    std::string name;
    double opacity = 1;
    friend bool operator==(const ColourChoice&, const ColourChoice&) = default;
};

// The mode tab image: look part, mode part, then "_s" when selected, else "_h" while hovered, else "_n".
std::string modeTabImage(ThemeManager theme, MultiScreenMode mode, MultiScreenMode selected, bool hovering);
std::string rootTitleColour(ThemeManager theme);
std::string rootSubtitleColour(ThemeManager theme);

// The KVM key a click acts on, applied to the working hotkey: a modifier toggles and brings Left
// along (dropping Left with the last modifier); Left clears everything or chooses Option + Left.
KVMHotkey toggleHotkey(KVMHotkey current, KVMHotkey key);

enum class KeyType { shortKey, longKey };
struct KeyState {
    bool pressed = false;
    bool hovering = false;
    bool selected = false;
};
// The key's background image: pressed "p", else hovered "h", else selected "s", else "n".
std::string kvmKeyBackground(ThemeManager theme, KeyType type, KeyState state);
// The text colour of the keys' names.
std::string kvmKeyTextColour(ThemeManager theme, KeyState state);
std::string kvmPlusImage(ThemeManager theme);

// The colours of the KVM page.
struct KVMPageColours {
    std::string pageTitle;
    ColourChoice panelFill;
    ColourChoice bandFill;
    ColourChoice separator;
    std::string sectionTitle;
    std::string description;
    std::string hotkeyText;
    std::string divider;
};
KVMPageColours kvmPageColours(ThemeManager theme);

// The frame that the three mode pages share: the title over a 968 x 396 panel with a band of 42,
// a separator and a border (rounded 8 with one stroke, or in the gaming look a square outline with
// two bottom corner marks).
struct ModePanelLook {
    std::string pageTitle;
    ColourChoice panelFill;
    ColourChoice bandFill;
    ColourChoice separator;
    std::string bandTitle;
    std::string description;
    ColourChoice border;
    double cornerRadius = 8;
    bool cornerMarks = false;
    double switchTrailingPadding = 0;
};
ModePanelLook modePanelLook(ThemeManager theme, MultiScreenMode mode);

// The PIP/PBP layout card icon of a grid index 0-6 (nothing for 7 and 8).
struct CardState {
    bool enabled = true;
    bool hovering = false;
    bool selected = false;
};
std::optional<std::string> pippbpCardIcon(ThemeManager theme, int index, CardState state);
std::string pippbpEditIcon(ThemeManager theme, bool enabled, bool pressed, bool hovering);

// The PIP/PBP settings sheet: the picture of a window for the chosen layout (-1 or any unknown
// index shows window A's picture of "pip_01" for both windows) and the sheet's colours.
std::string sheetWindowPicture(ThemeManager theme, std::int64_t selectedItem, bool windowB);
struct SheetColours {
    std::string background;
    std::string title;
    std::string label;
    ColourChoice divider;
};
SheetColours sheetColours(ThemeManager theme);

// The window-frames layout card icon of a grid index 0-12 (nothing for 13-15).
std::optional<std::string> layoutCardIcon(ThemeManager theme, int index, bool enabled, bool selected,
                                          std::size_t favouriteCount);

// A click on a layout card: the new favourites, or nothing when a fourth would be chosen (the
// page then shows the limit alert). Indices above 12 change nothing.
inline constexpr const char* kFavouritesLimitMessage =
    "You can only choose up to three, please cancel the unnecessary ones first";
struct FavouritesChange {
    std::set<std::int64_t> favourites;
    bool changed = false;
    bool refused = false;
};
FavouritesChange toggleFavourite(const std::set<std::int64_t>& favourites, std::int64_t index);

}  // namespace lumora::multimonitor
