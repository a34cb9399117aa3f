/*
 * Works out the page's picture and colours from the look, the hover state and the controller's
 * current values. The picture is built anew on each call, and a previewed row takes precedence
 * over the controller's selection for that key. Choosing a row ends its preview, stores the index
 * in the controller and has both keys saved as one assignment, so the picture then follows the
 * controller again.
 */
#include "osd_control_page_model.h"

namespace lumora::calibration {

std::string osdControlImageName(ThemeManager theme, std::string_view rest) {
    return std::string(imagePrefix(theme)) + "kavo_qnc_icon_osd_control_" + std::string(rest);
}

std::string osdKeyImageName(ThemeManager theme, std::string_view rest) {
    return osdControlImageName(theme == ThemeManager::QOR ? ThemeManager::Velmor : theme, rest);
}

std::string topKeyIconName(ThemeManager theme, Shortcuts shortcut) {
    return osdControlImageName(theme, std::string(shortcutIconWord(shortcut)) + "_n");
}

std::vector<PictureLayer> OSDControlPageModel::pictureLayers() const {
    std::vector<PictureLayer> layers;
    // The order values put the base picture at 0, the highlights at 90 and the key icons at 100,
    // so a highlight never covers an icon.
    layers.push_back({osdControlImageName(theme_, "n"), 0, 0, kPictureSize, kPictureSize, 0});
    // The highlight also stays while the dropdown is open, even after the pointer has left the
    // setting.
    if (isSettingHovering[0] || isSettingDropdownVisible[0]) {
        const double width = 145.27;
        // The leading offset centres the highlight, (262 - 145.27) / 2 = 58.365, and the negative
        // top lets it reach 10 points above the picture.
        layers.push_back(
            {osdControlImageName(theme_, "setting1_h"), -10, (kPictureSize - width) / 2, width, 69.6, 90});
    }
    if (isSettingHovering[1] || isSettingDropdownVisible[1]) {
        const double side = 125.7;
        // The leading offset is 262 - 125.7 + 9.7 = 146, so the right edge lies at 271.7, as far
        // outside the picture as the top edge.
        layers.push_back(
            {osdControlImageName(theme_, "setting2_h"), -9.7, kPictureSize - side + 9.7, side, side, 90});
    }
    layers.push_back({osdKeyImageName(theme_, "input_n"), 42, 37, 32, 32, 100});
    const auto& options = controller_->shortcutOptions.get();
    const auto keyIcon = [&](int setting) -> std::optional<std::string> {
        // The keys show the monitor's assignment: none while it is unknown.
        if (!preview_[slot(setting)] && !controller_->shortcuts()) {
            return std::nullopt;
        }
        const int index = preview_[slot(setting)].value_or(setting == 1 ? controller_->selectedItem1.get()
                                                                        : controller_->selectedItem2.get());
        // A selection or preview is only an index and may not fit the current list, which can be
        // empty. The key is then drawn without an icon.
        if (index < 0 || index >= static_cast<int>(options.size())) {
            return std::nullopt;
        }
        return topKeyIconName(theme_, options[static_cast<std::size_t>(index)]);
    };
    if (const auto icon = keyIcon(1)) {
        layers.push_back({*icon, 6.52, 116, 32, 32, 100});
    }
    if (const auto icon = keyIcon(2)) {
        layers.push_back({*icon, 39, 192, 32, 32, 100});
    }
    layers.push_back({osdKeyImageName(theme_, "exit_n"), 116.92, 224.01, 32, 32, 100});
    return layers;
}

void OSDControlPageModel::optionChosen(int setting, int index) {
    // A choice before the monitor was read would be shown but could not be saved: none is taken.
    if (!dropdownsEnabled()) {
        return;
    }
    // A preview left in place would go on hiding the controller's selection, including one
    // restored after a failed save.
    preview_[slot(setting)].reset();
    (setting == 2 ? controller_->selectedItem2 : controller_->selectedItem1).set(index);
    // Comes after the selection is set, because saveShortcuts takes no arguments and reads both
    // selected items.
    controller_->saveShortcuts();
}

void OSDControlPageModel::optionHovering(int setting, bool entering, int index) {
    // Previewing needs only an offered list; unlike choosing, it also works while the assignment
    // is unknown or a save is running.
    if (controller_->shortcutOptions.get().empty()) {
        return;
    }
    if (entering) {
        preview_[slot(setting)] = index;
    } else {
        preview_[slot(setting)].reset();
    }
}

OSDControlPageModel::Colors OSDControlPageModel::colorsFor(ThemeManager theme) {
    switch (theme) {
        case ThemeManager::QOR:
            return {{"White#FFFFFF"},      {"White#FFFFFF"},     {"Red#FF0050"},
                    {"Black#000000", 0.2}, {"Gray#5B5B5B", 0.7}, {"Gray#5B5B5B"}};
        case ThemeManager::Standard:
            return {{"Black#000000"},     {"Black#000000"},      {"Blue#006CE1"},
                    {"Gray#DCDCDC", 0.2}, {"Black#000000", 0.1}, {"Black#000000", 0.1}};
        case ThemeManager::Velmor:
            // Leaves the switch for the return below, which therefore also serves a value outside
            // the three looks. The braces fill Colors by position, so reordering its fields would
            // swap colours.
            break;
    }
    return {{"Brown#CDAC83"},     {"White#FFFFFF"}, {"Brown#CDAC83"},
            {"Gray#333845", 0.3}, {"Gray#343842"},  {"Gray#404552"}};
}

}  // namespace lumora::calibration
