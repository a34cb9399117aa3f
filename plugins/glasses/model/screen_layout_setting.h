#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/platform/dispatch.h"
#include "model/custom_layout_model.h"
#include "model/glasses_settings.h"
#include "model/layout_mode.h"
#include "model/veyra_ipc.h"

namespace lumora::platform {
class DisplayConfiguration;
}

namespace lumora::veyra {

// A warning alert: its texts and its buttons in the order they are added.
struct PageAlert {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;
    // The button that Escape or a close of the alert means; -1: none, a close then answers -1.
    int cancelButton = -1;
};
// Shows the alert and returns the position of the button pressed (-1: none, as when the alert is
// closed without an answer, e.g. by a quit), once it is answered.
using AlertPresenter = std::function<int(const PageAlert&)>;
// Shows the alert as a sheet inside the page's window and returns at once; `answered` runs with the
// position of the button pressed once one is. A sheet that goes unanswered (with its window) drops it.
using SheetPresenter = std::function<void(const PageAlert&, std::function<void(int)> answered)>;

// What the Virtual Screen Setting page reaches outside itself; every part may be absent except the
// settings, the channel and the main queue.
struct ScreenLayoutServices {
    GlassesSettings* settings = nullptr;
    VeyraIPC* channel = nullptr;
    std::shared_ptr<platform::DispatchQueue> mainQueue;
    sdk::LumoraDevicePtr device;
    sdk::LoggerPtr logger;
    std::function<void(const sdk::LumoraDevicePtr&, bool recoverLastMode)> invokeVeyra;
    std::function<void(const sdk::LumoraDevicePtr&)> enterExtendMode;
    platform::DisplayConfiguration* displays = nullptr;  // un-mirrored by Extend Mode
    AlertPresenter alerts;
    SheetPresenter sheets;  // the welcome
    std::function<void()> openIpdAdjustmentWindow;  // with the tutorial
};

// One mode button of the page.
struct LayoutModeButtonInfo {
    LayoutMode mode;
    const char* title;
    const char* image;  // the image names add "_normal" and "_selected"
};

// The six buttons in the page's order; clone mode has none.
const std::vector<LayoutModeButtonInfo>& layoutModeButtons();
// The description the page shows under the buttons for a mode.
const char* layoutModeDescription(LayoutMode mode);

// The controller of the Virtual Screen Setting page: the stored mode, the leave check, what each mode
// button does and the first-launch prompt. Main queue only.
class ScreenLayoutSetting : public std::enable_shared_from_this<ScreenLayoutSetting> {
public:
    static constexpr const char* kLogTag = "VeyraUserInterfacePlugin";
    static constexpr std::chrono::milliseconds kIpdWindowDelay{2000};

    explicit ScreenLayoutSetting(ScreenLayoutServices services);

    // The mode whose button is selected and whose editor is shown.
    LayoutMode selectedMode() const { return services_.settings->layoutMode(); }
    // The identify switch and the unapplied-changes flag that every editor of the page shares.
    const std::shared_ptr<LayoutEditorFlags>& flags() const { return flags_; }

    // A press of a mode button, after the leave check; false when the user stayed.
    bool selectMode(LayoutMode mode);
    // True when the page may leave the current editor: no unapplied changes, or "Leave" chosen.
    bool confirmLeaving();

    // Each time the page is shown: on the main queue, the welcome sheet while the first launch is
    // due and no welcome is open; once it is answered, the first launch is done, then
    // "IPDAdjustMode" and the IPD window kIpdWindowDelay later.
    void pageShown();

private:
    void enterExtendMode();
    void enterLayoutMode(LayoutMode mode);
    void runFirstLaunchPrompt();
    void welcomeAnswered();
    void log(const char* text) const;

    ScreenLayoutServices services_;
    std::shared_ptr<LayoutEditorFlags> flags_ = std::make_shared<LayoutEditorFlags>();
};

}  // namespace lumora::veyra
