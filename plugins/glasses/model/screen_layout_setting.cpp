/*
 * Supplies the layout page's mode buttons and descriptions, and carries out mode presses and the
 * first-launch welcome. A press passes the leave check and then takes one of two paths: extend
 * mode turns the enabled flag off and un-mirrors the displays, while a layout mode is stored and,
 * if the flag was off, starts the host, posts its layout and turns the flag on. Showing the page
 * queues the welcome, whose answer leads to the IPD adjustment. These paths meet in the settings
 * store and the shared editor flags, so the order of writes and calls matters.
 */
#include "model/screen_layout_setting.h"

#include <map>

#include "model/layout_presets.h"
#include "model/veyra_plugin.h"

namespace lumora::veyra {

// Built on the first call and kept for the life of the program, so callers may hold the reference.
const std::vector<LayoutModeButtonInfo>& layoutModeButtons() {
    // Extend and Infinity share one picture.
    static const std::vector<LayoutModeButtonInfo> buttons{
        {LayoutMode::extendMode, "Extend Mode", "screen_layout_unlimited_mode_button"},
        {LayoutMode::workMode, "Working Mode", "screen_layout_work_mode_button"},
        {LayoutMode::gameMode, "Gaming Mode", "screen_layout_game_mode_button"},
        {LayoutMode::unlimitedMode, "Infinity Mode", "screen_layout_unlimited_mode_button"},
        {LayoutMode::customMode1, "Custom Mode 1", "screen_layout_usermode1_mode_button"},
        {LayoutMode::customMode2, "Custom Mode 2", "screen_layout_usermode2_mode_button"},
    };
    return buttons;
}

// The switch has no default, so compilers that check enum switches can point out a mode without a
// text; the empty string covers values outside the enumeration.
const char* layoutModeDescription(LayoutMode mode) {
    switch (mode) {
        case LayoutMode::extendMode:
            return "Use the Kavo Veyra K7 as a simple extension of your current display setup. This mode "
                   "requires manual configuration of screen positions within your system settings, providing "
                   "a "
                   "familiar and customizable multi-monitor workflow.";
        case LayoutMode::cloneMode:
            return "Clone Mode Setting";
        case LayoutMode::workMode:
            return "Maximize your productivity with a pre-configured three-screen layout. The central "
                   "physical "
                   "screen provides focus, while the virtual screens enhance multitasking.";
        case LayoutMode::gameMode:
            return "Enjoy immersive gaming with two virtual screens. The main screen is overlaid with a "
                   "ratio-adjustable screen, offering 16:9, 32:9, and 48:9 options for your preferred gaming "
                   "experience.";
        case LayoutMode::unlimitedMode:
            return "Expand your view and your possibilities with a truly massive virtual display. Perfect "
                   "for "
                   "multitasking, creative projects, and immersive entertainment.";
        case LayoutMode::customMode1:
        case LayoutMode::customMode2:
            return "Take control of your virtual environment. Add up to five virtual displays and arrange "
                   "them "
                   "in any configuration to create the ultimate personalized workspace.";
    }
    return "";
}

// The settings, the channel and the displays are plain pointers that the controller does not own,
// so they must outlive it.
ScreenLayoutSetting::ScreenLayoutSetting(ScreenLayoutServices services) : services_(std::move(services)) {}

bool ScreenLayoutSetting::confirmLeaving() {
    if (!flags_->confirmForLeaving.get()) {
        return true;
    }
    // The order of the buttons fixes the answers: 0 is "Cancel", also for Escape, and 1 is
    // "Leave".
    const PageAlert alert{
        "Confirm Leaving",
        "Are you sure you want to leave the screen layout setting view? Any unsaved changes "
        "will be lost.",
        {"Cancel", "Leave"},
        0};
    // Only an explicit "Leave" lets the page go. Cancel, an alert closed without an answer (-1)
    // and an absent presenter all keep the user with the unapplied changes.
    if (!services_.alerts || services_.alerts(alert) != 1) {
        return false;
    }
    // Cleared so that the next check does not ask again about changes already given up.
    flags_->confirmForLeaving.set(false);
    return true;
}

// The leave check comes before anything is stored, so a refusal leaves the mode and the host
// untouched. A press of the mode already selected is not filtered out and runs the same steps
// again.
bool ScreenLayoutSetting::selectMode(LayoutMode mode) {
    if (!confirmLeaving()) {
        return false;
    }
    if (mode == LayoutMode::extendMode) {
        enterExtendMode();
    } else {
        enterLayoutMode(mode);
    }
    return true;
}

void ScreenLayoutSetting::enterExtendMode() {
    services_.settings->setLayoutMode(LayoutMode::extendMode);
    log("Extend Mode button clicked");
    services_.settings->setBool(GlassesKey::veyraIsEnable, false);
    // The device call and the un-mirroring are independent: with no device, the displays are still
    // un-mirrored.
    if (services_.device && services_.enterExtendMode) {
        services_.enterExtendMode(services_.device);
    }
    if (services_.displays) {
        unmirrorAllDisplays(*services_.displays);
    }
}

void ScreenLayoutSetting::enterLayoutMode(LayoutMode mode) {
    // Stored before the host starts: the settings push after its launch sends the stored mode's layout.
    services_.settings->setLayoutMode(mode);
    switch (mode) {
        case LayoutMode::workMode:
            log("Work Mode button clicked");
            break;
        case LayoutMode::gameMode:
            log("Game Mode button clicked");
            break;
        case LayoutMode::unlimitedMode:
            log("Unlimited Mode button clicked");
            break;
        case LayoutMode::customMode1:
            log("Custom Mode 1 button clicked");
            break;
        case LayoutMode::customMode2:
            log("Custom Mode 2 button clicked");
            break;
        // Extend mode does not arrive here through selectMode(), and clone mode has no button.
        case LayoutMode::extendMode:
        case LayoutMode::cloneMode:
            break;
    }
    // With the glasses on, the editor sends the layout once the user applies it.
    if (services_.settings->boolValue(GlassesKey::veyraIsEnable)) {
        return;
    }
    if (services_.device && services_.invokeVeyra) {
        services_.invokeVeyra(services_.device, true);
    }
    // Stays empty for a mode that has nothing to send, and then no "SetLayout" is posted.
    std::optional<std::string> layout;
    switch (mode) {
        case LayoutMode::workMode:
            if (services_.device) {
                layout = std::string(workLayoutPreset);
            }
            break;
        case LayoutMode::gameMode:
            // The preset is dereferenced directly, so every ratio that gameRatio() can return
            // needs an entry in the presets.
            layout = std::string(*gameLayoutPreset(services_.settings->gameRatio()));
            break;
        case LayoutMode::unlimitedMode:
            layout = std::string(unlimitedLayoutPreset);
            break;
        case LayoutMode::customMode1:
            // The custom modes send the text held in the settings instead of a built-in preset.
            layout = services_.settings->stringValue(GlassesKey::customerLayout1JsonString);
            break;
        case LayoutMode::customMode2:
            layout = services_.settings->stringValue(GlassesKey::customerLayout2JsonString);
            break;
        case LayoutMode::extendMode:
        case LayoutMode::cloneMode:
            break;
    }
    if (layout) {
        services_.channel->post("SetLayout", *layout);
    }
    // While this stays true, further mode presses end at the early return above and only change
    // the stored mode. Entering extend mode turns it off again.
    services_.settings->setBool(GlassesKey::veyraIsEnable, true);
}

void ScreenLayoutSetting::pageShown() {
    // The queued task holds no ownership, so a controller destroyed before its turn shows no
    // welcome. The controller must be owned by a shared_ptr; otherwise the weak pointer is empty
    // and the prompt never runs.
    std::weak_ptr<ScreenLayoutSetting> weak = weak_from_this();
    services_.mainQueue->post([weak] {
        if (auto self = weak.lock()) {
            self->runFirstLaunchPrompt();
        }
    });
}

void ScreenLayoutSetting::runFirstLaunchPrompt() {
    if (!services_.settings->boolValue(GlassesKey::veyraFirstLaunch)) {
        return;
    }
    // One welcome at a time over one store, also from a page built anew while it is open: a welcome is
    // open while its sheet holds the answer. The first launch stays due until it is answered, so a
    // welcome that went unanswered comes again.
    static std::map<const GlassesSettings*, std::weak_ptr<const void>> openWelcomes;
    // Keyed by the store's address. A first lookup inserts an empty weak pointer, which counts as
    // expired and so lets the welcome open.
    std::weak_ptr<const void>& open = openWelcomes[services_.settings];
    if (!services_.sheets || !open.expired()) {
        return;
    }
    // Only the token's lifetime matters, not its value. It is moved into the answer callback
    // below, so the entry expires once the last copy of that callback is gone.
    auto token = std::make_shared<int>(0);
    // Recorded before the sheet is shown, so a prompt that runs while the presenter is still
    // working already finds the welcome open.
    open = token;
    const PageAlert alert{"Welcome to Kavo Veyra K7",
                          "Let's adjust your Veyra K7 for optimal visual clarity and comfort",
                          {"OK"}};
    // The answer may come after the page has gone: the controller stays for it. The answer holds
    // `held`, so the welcome counts as open for as long as its sheet keeps the answer.
    services_.sheets(alert, [self = shared_from_this(), held = std::move(token)](int answer) {
        // Position 0 is "OK", the only button; any other answer leaves the first launch due.
        if (answer == 0) {
            self->welcomeAnswered();
        }
    });
}

// Clears the first launch before the other steps, so a later showing of the page does not prompt
// again. The host is started only if the glasses are not enabled yet, and that request is made
// before "IPDAdjustMode" is posted.
void ScreenLayoutSetting::welcomeAnswered() {
    services_.settings->setBool(GlassesKey::veyraFirstLaunch, false);
    if (!services_.settings->boolValue(GlassesKey::veyraIsEnable) && services_.device &&
        services_.invokeVeyra) {
        services_.invokeVeyra(services_.device, true);
    }
    services_.channel->post("IPDAdjustMode", "1");
    if (services_.openIpdAdjustmentWindow) {
        // The window opens also when the page has gone meanwhile.
        services_.mainQueue->postAfter(kIpdWindowDelay, services_.openIpdAdjustmentWindow);
    }
}

void ScreenLayoutSetting::log(const char* text) const {
    if (services_.logger) {
        services_.logger->log(sdk::LoggerLevel::Debug, kLogTag, text);
    }
}

}  // namespace lumora::veyra
