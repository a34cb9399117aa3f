#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chromaset_services.h"
#include "general_dropdown_model.h"
#include "hid_manager.h"
#include "input_report.h"
#include "lumora/contract/bundle.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/observable.h"
#include "monitor_page_controller.h"
#include "queue_timer.h"
#include "shortcuts.h"
#include "theme_manager.h"
#include "vcp_manager.h"

namespace lumora::calibration {

// The dropdown icon of a function: "STD_kavo_qnc_icon_osd_control_" + word + "_m" in the standard
// look, "_n" in the others.
std::string dropdownIconName(ThemeManager theme, Shortcuts shortcut);

// The model of the on-screen-display page and the place where the dial's inputs become monitor
// commands: the shortcut keys' assignment (VCP 0xFB) and the key, pad and dial operations (VCP 0xEB),
// repeated while the pad is held or the dial keeps turning. Main queue; the exchanges run on the
// plug-in's monitor queue in call order, and at most one repeat waits there at a time.
class OSDControlController : public MonitorPageController,
                             public std::enable_shared_from_this<OSDControlController> {
public:
    OSDControlController(sdk::BundlePtr bundle, sdk::LoggerPtr logger,
                         std::weak_ptr<sdk::IMainAppService> host, std::shared_ptr<HIDManager> hidManager,
                         std::shared_ptr<VCPManager> vcpManager, const ChromasetServices& services);

    sdk::Published<bool> isDeviceConnected{false};
    sdk::Published<bool> isInitCompleted{false};
    sdk::Published<std::vector<Shortcuts>> shortcutOptions;
    sdk::Published<int> selectedItem1{0};
    sdk::Published<int> selectedItem2{1};
    // "Dropdwon" is the interface's own spelling.
    sdk::Published<std::vector<OSDDropdownOption>> shortcutDropdwonOptions1;
    sdk::Published<std::vector<OSDDropdownOption>> shortcutDropdwonOptions2;
    // A chosen assignment is on its way to the monitor.
    sdk::Published<bool> isSavingShortcuts{false};
    // Why the page shows no assignment or not the one chosen last: it could not be read or saved.
    sdk::Published<std::optional<std::string>> shortcutProblem;

    // The input the dial treats as active; set and cleared by the coordinator.
    std::optional<InputType> currentType;

    // Another monitor: what was read of the last one (its options and assignment) no longer holds.
    void setDevice(sdk::LumoraDevicePtr device);
    // The assignment last read from or written to the monitor; nothing when it could not be read.
    std::optional<std::uint32_t> shortcuts() const { return shortcuts_; }

    // Reads the capability string, the assignment and takes control, with the busy overlay meanwhile;
    // then fills the options and switches the accessory to on-screen-display control.
    void loadCapabilities(ThemeManager theme);
    // Writes the two chosen functions when they differ from the assignment the monitor will hold; kept
    // only once the write succeeded, and a failed write shows the monitor's assignment again. Nothing
    // while the assignment is unknown.
    void saveShortcuts();
    // A press (value != 0) or the release (0) of an element.
    void handleInput(InputType type, int value);
    // Stops every repeat and forgets the active input (the accessory went away).
    void cancelInput();

    // The dropdown icon of a function in the look of the last load.
    std::string iconName(Shortcuts shortcut) const { return dropdownIconName(theme_, shortcut); }

private:
    void completeInit(const sdk::LumoraDevicePtr& monitor, std::string capabilities,
                      std::optional<std::uint32_t> shortcuts, bool tookControl);
    void parseShortcutOptions();
    void applyShortcutSelection();
    void buildShortcutDropdownOptions();
    // A queued 0xFB write of `value` to `monitor` has ended.
    void shortcutsWritten(const sdk::LumoraDevicePtr& monitor, std::uint32_t value, bool written);
    // A first step: always enqueued.
    void sendOSDOperation(sdk::VCPAPI::OSDOperate operation);
    // A repeat: dropped while another waits, and skipped once the input was released.
    void sendRepeat(sdk::VCPAPI::OSDOperate operation);
    void startDialRepeatingTimer(std::chrono::milliseconds interval);
    void cancelDialRepeatingTimer();
    void scheduleDialRepeat();
    void cancelPadRepeat();
    void stopRepeats();

    std::optional<std::uint32_t> shortcuts_;
    std::optional<std::uint32_t> pendingShortcuts_;

    QueueTimer dPadDebounceTask_;
    QueueTimer dPadTimer_;
    QueueTimer dialDebounceTask_;
    QueueTimer dialTimer_;
    QueueTimer repeatDialValueTask_;
    std::optional<int> currentDialValue_;
    // Shared with the steps waiting on the monitor queue.
    std::shared_ptr<std::atomic<bool>> repeatWaiting_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint64_t>> inputGeneration_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace lumora::calibration
