#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pages/page_looks.h"
#include "shell/multi_screen_controller.h"

namespace lumora::multimonitor {

// Shows a message with one "OK" button (a modal message box in the program, a recorder in tests).
using AlertPresenter = std::function<void(const std::string& message, const std::string& button)>;

// What the root page and its three mode pages do, without widgets: which tabs show, which mode page
// is active, the edits of the KVM and window-frame pages and "Apply". Mode pages get explicit
// activate and deactivate calls: shown, they copy the committed values into the pending ones; gone,
// they clear both change flags. Main queue.
class MultiScreenPageModel {
public:
    MultiScreenPageModel(std::shared_ptr<MultiScreenController> controller, AlertPresenter alert);

    MultiScreenMode selectedMode() const { return selectedMode_; }
    // The tabs the monitor's flags offer, in the order MultiFrame, PIP/PBP, KVM.
    std::vector<MultiScreenMode> visibleTabs() const;

    // The root page is shown, or the monitor changed: refreshes the capabilities and activates the
    // selected mode page again.
    void pageShown();
    void pageHidden();
    void select(MultiScreenMode mode);

    bool isApplyEnabled() const { return controller_->isUserConfigChanged.get(); }
    // Saves every mode; the change flag is cleared only when the file was written.
    bool apply();

    // KVM page edits. The switch does nothing where the monitor offers no automatic switching.
    bool isNimbleSwitchEnabled() const { return controller_->kvmSupportNimbleKVM; }
    bool isNimbleSwitchOn() const;
    void toggleNimbleKVM();
    void clickHotkeyKey(KVMHotkey key);
    // "Switch Hotkey：" followed by the working hotkey's description.
    std::string hotkeyText() const;
    // The instructions instead of the hotkey choice.
    bool showsInstructions() const { return isNimbleSwitchOn(); }

    // Window-frame page edits.
    void toggleMultiFrameEnable();
    void clickLayout(std::int64_t index);

    // PIP/PBP page edits.
    void togglePIPPBPEnable();
    // A card reacts while the switch is on and the monitor offers its layout.
    bool isPIPPBPCardEnabled(std::int64_t index) const;
    // A tap on the selected card clears the choice (-1).
    void clickPIPPBPCard(std::int64_t index);

private:
    void activate(MultiScreenMode mode);
    void deactivate(MultiScreenMode mode);
    void markChanged(bool& controllerFlag);

    std::shared_ptr<MultiScreenController> controller_;
    AlertPresenter alert_;
    MultiScreenMode selectedMode_ = MultiScreenMode::multiFrame;
    bool shown_ = false;
};

}  // namespace lumora::multimonitor
