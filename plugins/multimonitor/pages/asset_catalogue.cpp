/*
 * Collects the names of images and colours by running the look functions over their inputs.
 * assetCatalogue() takes the sidebar icons first, then the page looks, the KVM keys and the cards
 * of each theme, with nested loops over modes, states and indices. Many combinations give the same
 * name, and the map and the set keep one entry for each. The first size and sketch met for an
 * image name stay, because emplace() does not overwrite, so the loop order matters where one name
 * comes with different sketches.
 */
#include "pages/asset_catalogue.h"

#include "frames/layout_geometry.h"
#include "pages/card_looks.h"
#include "pages/page_looks.h"
#include "shell/tessaly.h"

namespace lumora::multimonitor {

namespace {

// The loops see only the values in these lists: a new theme or mode left out here would leave its
// images and colours out of the catalogue.
constexpr ThemeManager kThemes[] = {ThemeManager::Velmor, ThemeManager::QOR, ThemeManager::Standard};
constexpr MultiScreenMode kModes[] = {MultiScreenMode::multiFrame, MultiScreenMode::pippbp,
                                      MultiScreenMode::kvm};
constexpr bool kBools[] = {false, true};

// The switch has no default, so a compiler can warn of a mode without a case; multiFrame shares
// the return at the end.
std::string_view tabText(MultiScreenMode mode) {
    switch (mode) {
        case MultiScreenMode::pippbp:
            return "PIP/PBP";
        case MultiScreenMode::kvm:
            return "KVM";
        case MultiScreenMode::multiFrame:
            break;
    }
    return "MultiFrame";
}

// Only the name is kept: {"STD_blue_20", 0.25} and {"STD_blue_20", 1} make one entry.
void addColour(AssetCatalogue& catalogue, const ColourChoice& colour) {
    catalogue.colours.insert(colour.name);
}
void addColour(AssetCatalogue& catalogue, const std::optional<ColourChoice>& colour) {
    if (colour) catalogue.colours.insert(colour->name);
}
// A look without an image passes no name and adds nothing.
void addImage(AssetCatalogue& catalogue, const std::optional<std::string>& name, ImageSize size,
              ImageSketch sketch = {}) {
    if (name) catalogue.images.emplace(*name, ImageSpec{size, std::move(sketch)});
}

// The two windows of a PIP/PBP layout 0-6 (window A first), as fractions of the picture.
ImageSketch pippbpSketch(std::int64_t index, int marked = -1) {
    using F = ImageSketch::Frame;
    // Each frame is x, y, width and height from the top left: {0.55, 0.57, 0.4, 0.35} ends at 0.95
    // across and 0.92 down. Window A stays first in each row, because `marked` is an index into
    // the row.
    static const std::vector<std::vector<F>> windows{
        {{0, 0, 1, 1}, {0.05, 0.08, 0.4, 0.35}},        // pip_02: window B at the top left
        {{0, 0, 1, 1}, {0.55, 0.57, 0.4, 0.35}},        // pip_01: at the bottom right
        {{0, 0, 1, 1}, {0.55, 0.08, 0.4, 0.35}},        // pip_03: at the top right
        {{0, 0, 1, 1}, {0.05, 0.57, 0.4, 0.35}},        // pip_04: at the bottom left
        {{0, 0.2, 0.49, 0.6}, {0.51, 0.2, 0.49, 0.6}},  // pbp_01: side by side
        {{0, 0, 0.49, 1}, {0.51, 0, 0.49, 1}},          // pbp_02: halves
        {{0, 0, 1, 0.49}, {0, 0.51, 1, 0.49}},          // pbp_03: over each other
    };
    // addCards() also asks for the indices 7 and 8, which have no row; they take row 1, as a
    // negative index does, and the table is never read out of range.
    const auto i = index >= 0 && index < 7 ? static_cast<std::size_t>(index) : 1;
    return {windows[i], marked, {}};
}

// The frames of layout `item + 1` on a picture of the screen.
ImageSketch layoutSketch(int item) {
    ImageSketch sketch;
    // On a screen one unit wide and high the rectangles come out as the fractions that a sketch
    // holds.
    const ScreenInfo unit{1, 0, 0, 1, 1};
    const std::int64_t layout = layoutIdOfItem(item);
    // The condition both fetches a frame and ends the loop: frames are taken from 0 upwards until
    // frameRect() returns none, so the number of frames in a layout need not be known here.
    for (std::int64_t i = 0; const auto rect = frameRect(unit, layout, i, false, 1); ++i) {
        sketch.frames.push_back({rect->x, rect->y, rect->width, rect->height});
    }
    return sketch;
}

void addPageLooks(AssetCatalogue& catalogue, ThemeManager theme) {
    catalogue.colours.insert(rootTitleColour(theme));
    catalogue.colours.insert(rootSubtitleColour(theme));
    for (MultiScreenMode mode : kModes) {
        // A tab's image depends on its own mode, the selected mode and the hover, which makes 3 x
        // 3 x 2 = 18 calls for each theme.
        for (MultiScreenMode selected : kModes) {
            for (bool hovering : kBools) {
                addImage(catalogue, modeTabImage(theme, mode, selected, hovering), {110, 104},
                         {{}, -1, std::string(tabText(mode))});
            }
        }
        const ModePanelLook panel = modePanelLook(theme, mode);
        for (const ColourChoice& colour : {panel.panelFill, panel.bandFill, panel.separator, panel.border}) {
            addColour(catalogue, colour);
        }
        catalogue.colours.insert({panel.pageTitle, panel.bandTitle, panel.description});
    }
    const KVMPageColours kvm = kvmPageColours(theme);
    catalogue.colours.insert({kvm.sectionTitle, kvm.hotkeyText, kvm.divider});
    const SheetColours sheet = sheetColours(theme);
    catalogue.colours.insert({sheet.background, sheet.title, sheet.label});
    addColour(catalogue, sheet.divider);
    // Item -1 has no layout of its own: it is drawn as layout 1 with the first window marked,
    // whatever windowB says. For item 4 windowB marks frame 1, the right one of the two side by
    // side.
    for (std::int64_t item = -1; item <= 6; ++item) {
        for (bool windowB : kBools) {
            addImage(catalogue, sheetWindowPicture(theme, item, windowB), {60, 60},
                     pippbpSketch(item < 0 ? 1 : item, item >= 0 && windowB ? 1 : 0));
        }
    }
}

// Three flags give eight key states, each with a short and a long background. The backgrounds have
// an empty sketch, so only their size is recorded.
void addKVMKeys(AssetCatalogue& catalogue, ThemeManager theme) {
    addImage(catalogue, kvmPlusImage(theme), {12, 12}, {{}, -1, "+"});
    for (bool pressed : kBools) {
        for (bool hovering : kBools) {
            for (bool selected : kBools) {
                const KeyState state{pressed, hovering, selected};
                addImage(catalogue, kvmKeyBackground(theme, KeyType::shortKey, state), {45, 45});
                addImage(catalogue, kvmKeyBackground(theme, KeyType::longKey, state), {100, 45});
                catalogue.colours.insert(kvmKeyTextColour(theme, state));
            }
        }
    }
}

// Both index loops run past the last real card on purpose of coverage: PIP/PBP cards are blank
// after 6 and layout cards after 12, so 7, 8 and 13 to 15 bring in the colours of blank frames.
void addCards(AssetCatalogue& catalogue, ThemeManager theme) {
    for (bool enabled : kBools) {
        for (bool pressed : kBools) {
            for (bool hovering : kBools) {
                addImage(catalogue, pippbpEditIcon(theme, enabled, pressed, hovering), {24, 24},
                         {{}, -1, "\xE2\x9C\x8E"});
                for (bool selected : kBools) {
                    for (int index = 0; index < 9; ++index) {
                        const PIPPBPCardLook look =
                            pippbpCardLook(theme, {index, enabled, pressed, hovering, selected});
                        for (const auto& colour :
                             {look.frame.fill, look.frame.border, look.radioFill, look.radioBorder}) {
                            addColour(catalogue, colour);
                        }
                        addColour(catalogue, look.frame.cornerTicks);
                        addColour(catalogue, look.radioDot);
                        addColour(catalogue, look.editLine);
                        addImage(catalogue, look.icon, {48, 48}, pippbpSketch(index));
                    }
                    for (int index = 0; index < 16; ++index) {
                        // The icon of a layout card depends on the number of favourites, so both
                        // ends count: none chosen, and the maximum reached.
                        for (std::size_t count = 0; count <= kMaximumFavourites; ++count) {
                            const LayoutCardLook look =
                                layoutCardLook(theme, {index, enabled, pressed, hovering, selected, count});
                            for (const auto& colour : {look.frame.fill, look.frame.border, look.checkboxFill,
                                                       look.checkboxBorder}) {
                                addColour(catalogue, colour);
                            }
                            addColour(catalogue, look.frame.cornerTicks);
                            addImage(catalogue, look.checkMark, {12, 12}, {{}, -1, "\xE2\x9C\x93"});
                            addImage(catalogue, look.icon, {48, 48}, layoutSketch(index));
                        }
                    }
                }
            }
        }
    }
}

}  // namespace

AssetCatalogue assetCatalogue() {
    AssetCatalogue catalogue;
    // These names do not depend on the theme, so they stay outside the loop. The sketch is two
    // columns 0.48 wide with a gap of 0.04, the first one marked.
    for (const std::string& name : sidebarIconNames()) {
        catalogue.images.emplace(name, ImageSpec{{24, 24}, {{{0, 0, 0.48, 1}, {0.52, 0, 0.48, 1}}, 0, {}}});
    }
    for (ThemeManager theme : kThemes) {
        addPageLooks(catalogue, theme);
        addKVMKeys(catalogue, theme);
        addCards(catalogue, theme);
    }
    return catalogue;
}

}  // namespace lumora::multimonitor
