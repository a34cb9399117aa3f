#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "osd_control_controller.h"
#include "theme_manager.h"

namespace lumora::calibration {

// One image of the accessory picture, placed from the picture's top-left corner (262 x 262 points).
struct PictureLayer {
    std::string image;
    double top = 0;
    double leading = 0;
    double width = 0;
    double height = 0;
    int z = 0;  // drawing order: lower first
};

// The on-screen-display page apart from its widgets: the accessory picture as layers, the hover
// preview, the choices of the two shortcut settings and the page's colours per look. The preview is the
// page's own: hovering never writes the controller, so leaving a row shows the controller's current
// choice. Main thread.
class OSDControlPageModel {
public:
    static constexpr double kPictureSize = 262;

    OSDControlPageModel(std::shared_ptr<OSDControlController> controller, ThemeManager theme)
        : controller_(std::move(controller)), theme_(theme) {}

    ThemeManager theme() const { return theme_; }
    OSDControlController& controller() const { return *controller_; }
    bool pageEnabled() const { return controller_->isDeviceConnected.get(); }
    // The page came on screen: the controller reads the monitor in the page's look.
    void appear() { controller_->loadCapabilities(theme_); }
    // The open and hover flags of setting 1 and 2, written by the dropdowns.
    bool isSettingDropdownVisible[2] = {false, false};
    bool isSettingHovering[2] = {false, false};

    // The painted layers in drawing order.
    std::vector<PictureLayer> pictureLayers() const;
    // Only a choice that can be saved is offered: once the monitor was read, and its assignment with it,
    // and not while the last choice is still being saved.
    bool dropdownsEnabled() const {
        return controller_->isInitCompleted.get() && controller_->shortcuts().has_value() &&
               !controller_->isSavingShortcuts.get();
    }
    // The line the page shows when the assignment could not be read or saved.
    const std::optional<std::string>& shortcutProblem() const { return controller_->shortcutProblem.get(); }
    // The line under the dropdowns: the problem, else what keeps them disabled while a choice is saved.
    std::optional<std::string> statusLine() const {
        if (shortcutProblem()) {
            return shortcutProblem();
        }
        if (controller_->isSavingShortcuts.get()) {
            return std::string(kSavingShortcutsText);
        }
        return std::nullopt;
    }
    static constexpr std::string_view kSavingShortcutsText = "Saving the shortcut assignment to the monitor…";
    // Setting 1 or 2: the chosen row becomes the controller's choice and is saved.
    void optionChosen(int setting, int index);
    // Entering a row previews its function on the top key; leaving ends the preview.
    void optionHovering(int setting, bool entering, int index);
    std::optional<int> preview(int setting) const { return preview_[slot(setting)]; }

    double panelCornerRadius() const { return theme_ == ThemeManager::QOR ? 0 : 8; }
    struct Colors {
        ColorRef headerTitle;
        ColorRef description;  // also the caption
        ColorRef settingTitle;
        ColorRef panelFill;
        ColorRef panelBorder;
        ColorRef divider;
    };
    Colors colors() const { return colorsFor(theme_); }
    static Colors colorsFor(ThemeManager theme);

private:
    static std::size_t slot(int setting) { return setting == 2 ? 1 : 0; }

    std::shared_ptr<OSDControlController> controller_;
    ThemeManager theme_;
    std::optional<int> preview_[2];
};

// The icon of a function on a top key of the picture: the look's prefix, then
// "kavo_qnc_icon_osd_control_" + word + "_n".
std::string topKeyIconName(ThemeManager theme, Shortcuts shortcut);
// A picture image of the look: its prefix, "kavo_qnc_icon_osd_control_", then `rest` ("n", "setting1_h").
std::string osdControlImageName(ThemeManager theme, std::string_view rest);
// The input and exit keys ("input_n", "exit_n"): the gaming look draws the Velmor ones.
std::string osdKeyImageName(ThemeManager theme, std::string_view rest);

}  // namespace lumora::calibration
