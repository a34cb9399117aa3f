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

// The KVM page's "Here" link: the support FAQ address (from the product settings) and what opens an
// address in the browser; the opener must not block the caller (the plug-in runs it off the GUI thread).
inline constexpr const char* kFAQPath = "/support/FAQ/1050431";
struct PageLinks {
    std::string faqAddress;
    // Calls `unopened` (from any thread) when nothing opened the address.
    std::function<void(const std::string& address, std::function<void(const std::string&)> unopened)> open;
    // What the page does then: set by the page's view.
    std::function<void(const std::string& address)> unopened;
};
// The FAQ address on the maker's support site.
std::string faqAddress(const std::string& supportSite);

// What the root page and its three mode pages do, without widgets: which tabs show, which mode page
// is active, the edits of the KVM and window-frame pages and "Apply". Mode pages get explicit
// activate and deactivate calls: shown, they copy the committed values into the pending ones; gone,
// they clear both change flags. Main queue.
class MultiScreenPageModel {
public:
    MultiScreenPageModel(std::shared_ptr<MultiScreenController> controller, AlertPresenter alert,
                         PageLinks links = {});
    // The refresh observer holds this object's address.
    MultiScreenPageModel(const MultiScreenPageModel&) = delete;
    MultiScreenPageModel& operator=(const MultiScreenPageModel&) = delete;
    const std::shared_ptr<MultiScreenController>& controller() const { return controller_; }

    MultiScreenMode selectedMode() const { return selectedMode_; }
    // The tabs the monitor's flags offer, in the order MultiFrame, PIP/PBP, KVM.
    std::vector<MultiScreenMode> visibleTabs() const;

    // The root page is shown, or the monitor changed: refreshes the capabilities and activates the
    // selected mode page again.
    void pageShown();
    void pageHidden();
    void select(MultiScreenMode mode);
    // The desktop's capabilities changed while the page was up (its portal answered): the KVM tab, where
    // shown, reads the desktop's own shortcut it may now offer.
    void desktopCapabilitiesChanged();

    bool isApplyEnabled() const { return controller_->isUserConfigChanged.get(); }
    // Saves every mode; the change flag is cleared once the file was written, unless the user changed
    // something meanwhile. `done` (may be empty) hears whether it was, on the main queue.
    void apply(std::function<void(bool saved)> done = {});

    // KVM page edits. The switch does nothing where the monitor offers no automatic switching.
    bool isNimbleSwitchEnabled() const { return controller_->kvmSupportNimbleKVM; }
    bool isNimbleSwitchOn() const;
    void toggleNimbleKVM();
    void clickHotkeyKey(KVMHotkey key);
    // The text of the localisation key "Switch Hotkey：%@" (`format`, the key when untranslated) with
    // the working hotkey's description in place of "%@".
    std::string hotkeyText(const std::string& format = kHotkeyTextKey) const;
    static constexpr const char* kHotkeyTextKey = "Switch Hotkey\xEF\xBC\x9A%@";
    // Where the hotkey shown is the one set for another connected monitor (the file names it) and the
    // user has not changed it here: which monitor it switches, named as the monitor list names it.
    // Empty otherwise.
    std::string hotkeyOwnerText() const;
    // Where no global hotkey hears the keys: whether the desktop's own keyboard settings can run the
    // switch instead, for the combination chosen on the page. The keys take clicks where either can use
    // them.
    platform::DesktopCapabilities desktopCapabilities() const {
        return controller_->services().capabilities();
    }
    bool offersKVMDesktopShortcut() const;
    bool areHotkeyKeysEnabled() const;
    // What the page says of the desktop's shortcut and its one button.
    struct KVMShortcutLine {
        std::string status;
        std::string button;
        bool buttonEnabled = false;
    };
    KVMShortcutLine kvmDesktopShortcut() const;
    // Writes (or updates) the desktop's shortcut with the working hotkey's keys.
    void addKVMDesktopShortcut();
    // Where the desktop binds the hotkey for us (its GlobalShortcuts portal): what it answered, in words;
    // where the keys are watched, only a refusal of the desktop's (KDE's global shortcuts), else empty.
    std::string kvmGlobalShortcutStatus() const;
    // What the switch runs, as a person pastes it into a desktop's settings.
    std::string kvmSwitchCommandLine() const;
    static constexpr const char* kAddShortcutText = "Add to Keyboard Settings";
    static constexpr const char* kUpdateShortcutText = "Update Keyboard Settings";
    // Opens the FAQ address when it is an https address; anything else is refused with a log line.
    bool openFAQ();
    // The instructions instead of the hotkey choice.
    bool showsInstructions() const { return isNimbleSwitchOn(); }

    // Window-frame page edits.
    void toggleMultiFrameEnable();
    void clickLayout(std::int64_t index);
    // A card's check mark: whether the working favourites hold it (never a second copy of the set).
    bool isLayoutSelected(std::int64_t index) const;
    std::size_t favouriteCount() const;

    // PIP/PBP page edits.
    void togglePIPPBPEnable();
    // A card reacts while the switch is on and the monitor offers its layout.
    bool isPIPPBPCardEnabled(std::int64_t index) const;
    // A tap on the selected card clears the choice (-1).
    void clickPIPPBPCard(std::int64_t index);
    // The settings sheet: shown, it fills its four lists from the working choices; "Confirm" takes
    // the lists' choices into them and marks the configuration changed; "Cancel" changes nothing.
    void openPIPPBPSettings();
    void confirmPIPPBPSettings();

private:
    void activate(MultiScreenMode mode);
    void deactivate(MultiScreenMode mode);
    void markChanged(bool& controllerFlag);
    // The Multi Frame page's switch and layouts from the committed choice.
    void showCommittedMultiFrame();
    // The KVM page's switch from the committed choice, shown only where the monitor offers it.
    void showCommittedNimbleKVM();
    // That switch and the hotkey that acts.
    void showCommittedKVM();

    std::shared_ptr<MultiScreenController> controller_;
    AlertPresenter alert_;
    PageLinks links_;
    MultiScreenMode selectedMode_ = MultiScreenMode::multiFrame;
    bool shown_ = false;
    sdk::Connection refreshed_;
    sdk::Connection loaded_;
    // Counts the edits, so that a save that lands after another edit leaves "Apply" on.
    std::uint64_t edits_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace lumora::multimonitor
