/*
 * Turns clicks on the multi-screen page into edits of pending values and works out the texts and
 * enabled states the page shows. Committed and pending values both live in the sub-controllers;
 * the model itself keeps the selected mode, whether the page is shown, and an edit count.
 * Activating a mode page copies the committed values over the pending ones, an edit raises the
 * change flags and the count, and a finished save lowers the shared flag only if the count has not
 * moved. Texts and enabled states are computed from the present state at each call, so the view
 * has to ask again after a change.
 */
#include "pages/multi_screen_page_model.h"

#include <algorithm>

#include "lumora/contract/device_titles.h"
#include "lumora/contract/web_address.h"
#include "shell/text_match.h"

namespace lumora::multimonitor {

// The path begins with a slash, so the site is expected without one at its end. Nothing is checked
// here; openFAQ tests the finished address before it is used.
std::string faqAddress(const std::string& supportSite) { return supportSite + kFAQPath; }

// No value is copied into the pending ones at construction. That waits for pageShown, and both
// handlers connected here do nothing while shown_ is false.
MultiScreenPageModel::MultiScreenPageModel(std::shared_ptr<MultiScreenController> controller,
                                           AlertPresenter alert, PageLinks links)
    : controller_(std::move(controller)), alert_(std::move(alert)), links_(std::move(links)) {
    // Whether the monitor offers automatic switching is known only once the refresh that showing the
    // page starts has ended; until then it reads false, which would show (and apply) Nimble KVM off.
    refreshed_ = controller_->capabilitiesRefreshed.connect([this] {
        // Only the KVM switch depends on the flag a refresh brings, so the hotkey is left alone. A
        // switch the user has already edited must not jump back, and a hidden page needs nothing,
        // since the next pageShown copies the values anyway.
        if (shown_ && selectedMode_ == MultiScreenMode::kvm &&
            !controller_->kvmController->isUserConfigChanged) {
            showCommittedNimbleKVM();
        }
    });
    // The file is read off the main queue: a page shown before its values came shows them once they do,
    // unless the user has begun to change them.
    loaded_ = controller_->userConfigLoaded.connect([this] {
        // The shared flag is tested, not the one of a single mode: while it is up, pending values
        // hold edits that a copy would overwrite.
        if (!shown_ || controller_->isUserConfigChanged.get()) return;
        switch (selectedMode_) {
            case MultiScreenMode::multiFrame:
                showCommittedMultiFrame();
                break;
            case MultiScreenMode::pippbp: {
                // Copies the switch and the chosen card only. The pending input source and tavrin
                // settings are filled by the load callback in activate.
                auto& pip = *controller_->pippbpController;
                pip.tempIsPIPPBPEnable.set(pip.isPIPPBPEnable);
                pip.tempSelectedItem.set(pip.selectedItem);
                break;
            }
            case MultiScreenMode::kvm:
                showCommittedKVM();
                break;
        }
    });
}

// The order of the pushes is the order of the result: a monitor with PIP/PBP and KVM but no window
// frames gives {pippbp, kvm}, and one with none of the three gives an empty list.
std::vector<MultiScreenMode> MultiScreenPageModel::visibleTabs() const {
    std::vector<MultiScreenMode> tabs;
    if (controller_->isMultiFrameSuppoted.get()) tabs.push_back(MultiScreenMode::multiFrame);
    if (controller_->isPIPPBPSupported.get()) tabs.push_back(MultiScreenMode::pippbp);
    if (controller_->isKVMSupported.get()) tabs.push_back(MultiScreenMode::kvm);
    return tabs;
}

// May be called again while the page is up, when the monitor changes. The page is then deactivated
// first, so that change flags raised for the earlier values do not outlive them.
void MultiScreenPageModel::pageShown() {
    if (shown_) {
        deactivate(selectedMode_);
    }
    // Set before the refresh starts, because the handler of capabilitiesRefreshed ignores a page
    // that is not shown.
    shown_ = true;
    controller_->refreshCapabilities();
    // Does not wait for the refresh: the page shows what is known now, and the handler in the
    // constructor shows the KVM switch again once the refresh has ended.
    activate(selectedMode_);
}

// A second hide without a show between them does nothing. selectedMode_ is kept, so the next
// pageShown activates the same tab.
void MultiScreenPageModel::pageHidden() {
    if (shown_) {
        deactivate(selectedMode_);
        shown_ = false;
    }
}

void MultiScreenPageModel::select(MultiScreenMode mode) {
    // Without this return, a click on the tab already open would run deactivate and activate, and
    // the unapplied edits on it would be lost.
    if (mode == selectedMode_) {
        return;
    }
    deactivate(selectedMode_);
    selectedMode_ = mode;
    activate(mode);
}

void MultiScreenPageModel::apply(std::function<void(bool saved)> done) {
    // The edit count is captured when the save starts. If it was 5 and the user clicks once before
    // the save ends, edits_ is 6, the two differ and the flag stays up. The weak pointer expires
    // with the model, so alive.lock() must be tested before edits_ or controller_ is touched.
    controller_->saveUserConfig(
        [this, alive = std::weak_ptr<int>(alive_), edits = edits_, done = std::move(done)](bool saved) {
            // Not saved: "Apply" stays enabled.
            if (saved && alive.lock() && edits == edits_) controller_->isUserConfigChanged.set(false);
            // Runs after a failed save too, and even when the model is already gone, because the
            // lambda owns it. The callback must therefore not count on the model being there.
            if (done) done(saved);
        });
}

void MultiScreenPageModel::activate(MultiScreenMode mode) {
    switch (mode) {
        case MultiScreenMode::multiFrame:
            showCommittedMultiFrame();
            break;
        case MultiScreenMode::pippbp: {
            // The callback captures this pointer and not the model, so a load that ends after the
            // page is gone touches no member of the model. The pending values keep their earlier
            // contents until the load calls back.
            auto pip = controller_->pippbpController;
            pip->loadDeviceSettingsAsync(controller_->deviceCapabilities, [pip] {
                pip->tempIsPIPPBPEnable.set(pip->isPIPPBPEnable);
                pip->tempSelectedItem.set(pip->selectedItem);
                pip->tempInputSourceSettings.set(pip->inputSourceSettings);
                pip->tempTavrinSettings.set(pip->tavrinSettings);
            });
            break;
        }
        case MultiScreenMode::kvm:
            showCommittedKVM();
            // What the desktop holds now: the user may have changed or removed it in its settings.
            if (offersKVMDesktopShortcut()) controller_->kvmController->desktopShortcut->read();
            break;
    }
}

// On another tab nothing is read, since activate reads the shortcut when the KVM tab is chosen.
void MultiScreenPageModel::desktopCapabilitiesChanged() {
    if (selectedMode() == MultiScreenMode::kvm && offersKVMDesktopShortcut())
        controller_->kvmController->desktopShortcut->read();
}

// Lowers the flags but leaves the pending values as edited; the next activate of that mode copies
// the committed ones over them.
void MultiScreenPageModel::deactivate(MultiScreenMode mode) {
    switch (mode) {
        case MultiScreenMode::multiFrame:
            controller_->multiFrameController->isUserConfigChanged = false;
            break;
        case MultiScreenMode::pippbp:
            controller_->pippbpController->isUserConfigChanged = false;
            break;
        case MultiScreenMode::kvm:
            controller_->kvmController->isUserConfigChanged = false;
            break;
    }
    controller_->isUserConfigChanged.set(false);
}

// The caller passes the flag of the sub-controller it edited, while the shared flag is the one
// that enables "Apply". Each call counts, even when an edit restores the committed value:
// switching on and off again adds 2 to edits_ and leaves "Apply" enabled.
void MultiScreenPageModel::markChanged(bool& controllerFlag) {
    ++edits_;
    controllerFlag = true;
    controller_->isUserConfigChanged.set(true);
}

// Sets the pending values directly and not through markChanged, since showing committed values is
// no edit and must not enable "Apply".
void MultiScreenPageModel::showCommittedMultiFrame() {
    auto& frames = *controller_->multiFrameController;
    frames.tempIsMultiFrameEnable.set(frames.isMultiFrameEnable);
    frames.tempSelectedLayoutItems.set(frames.selectedLayoutItems);
}

void MultiScreenPageModel::showCommittedNimbleKVM() {
    auto& kvm = *controller_->kvmController;
    // A monitor without automatic switching never gets it, whatever a file written for another
    // monitor says: "Apply" would otherwise write 0xF3 = 1 and drop the hotkey.
    kvm.tempIsKVMEnable.set(kvm.isKVMEnable() && controller_->kvmSupportNimbleKVM);
}

void MultiScreenPageModel::showCommittedKVM() {
    showCommittedNimbleKVM();
    auto& kvm = *controller_->kvmController;
    // A value the page cannot make (a modifier alone, from a hand-edited file) shows as the keys that
    // act; the file keeps it until the user applies a change.
    kvm.tempHotkey.set(actingHotkey(kvm.kvmHotkey()));
}

// Asks the monitor's flag again at each call, so a pending value of true reads as off as soon as
// the monitor no longer offers the switching.
bool MultiScreenPageModel::isNimbleSwitchOn() const {
    return controller_->kvmSupportNimbleKVM && controller_->kvmController->tempIsKVMEnable.get();
}

void MultiScreenPageModel::toggleNimbleKVM() {
    if (!controller_->kvmSupportNimbleKVM) {
        return;  // the switch is disabled
    }
    auto& kvm = *controller_->kvmController;
    kvm.tempIsKVMEnable.set(!kvm.tempIsKVMEnable.get());
    markChanged(kvm.isUserConfigChanged);
}

// Counts as an edit whatever toggleHotkey returns, unlike clickLayout, which marks a change only
// when the set has changed.
void MultiScreenPageModel::clickHotkeyKey(KVMHotkey key) {
    auto& kvm = *controller_->kvmController;
    kvm.tempHotkey.set(toggleHotkey(kvm.tempHotkey.get(), key));
    markChanged(kvm.isUserConfigChanged);
}

// Replaces the first "%@" only. In "Key: %@" it is found at 5, and characters 5 and 6 give way to
// the description; a format without it comes back unchanged.
std::string MultiScreenPageModel::hotkeyText(const std::string& format) const {
    std::string text = format;
    if (const auto at = text.find("%@"); at != std::string::npos) {
        text.replace(at, 2, controller_->kvmController->tempHotkey.get().description());
    }
    return text;
}

std::string MultiScreenPageModel::hotkeyOwnerText() const {
    const auto& kvm = *controller_->kvmController;
    const auto& owner = kvm.kvmMonitor();
    // The pending hotkey is compared with actingHotkey of the stored one because showCommittedKVM
    // puts that form on the page. Compared with the raw value, a hand-edited file would look like
    // a change by the user.
    if (!owner || !kvm.device || kvm.kvmHotkey().isEmpty() || !(kvm.tempHotkey.get() == actingHotkey(kvm.kvmHotkey())))
        return {};
    const auto& connected = kvm.connectedDevices;
    std::vector<KVMMonitor> identities;
    // A null device still gets an empty entry, which keeps identities in step with connected: the
    // index chosen from one is used in the other.
    for (const auto& device : connected) identities.push_back(device ? kvmMonitorOf(*device) : KVMMonitor{});
    const auto chosen = chooseKVMMonitor(owner, identities, [](std::size_t) { return false; });
    if (!chosen || !connected[*chosen] || connected[*chosen] == kvm.device) return {};
    // Two device objects can carry the same identity. The pointer test above would not catch that,
    // and the note would name a monitor that cannot be told from the current one.
    if (kvmMonitorOf(*connected[*chosen]) == kvmMonitorOf(*kvm.device)) return {};
    return "This hotkey switches " + sdk::deviceTitle(*connected[*chosen], connected) + ", the monitor it was set for.";
}

// The last resort of three: a desktop that can bind global shortcuts and also add its own gets
// false here, because the binding already serves the hotkey.
bool MultiScreenPageModel::offersKVMDesktopShortcut() const {
    const auto desktop = desktopCapabilities();
    return !desktop.watchesGlobalKeys && !desktop.bindsGlobalShortcuts && desktop.addsDesktopShortcuts;
}

// Comes out true when at least one of the three capabilities is there, since the offer is false
// only for want of the third or because one of the first two holds.
bool MultiScreenPageModel::areHotkeyKeysEnabled() const {
    const auto desktop = desktopCapabilities();
    return desktop.watchesGlobalKeys || desktop.bindsGlobalShortcuts || offersKVMDesktopShortcut();
}

std::string MultiScreenPageModel::kvmGlobalShortcutStatus() const {
    using Phase = KVMGlobalShortcutState::Phase;
    const KVMGlobalShortcutState& state = controller_->kvmController->globalShortcut->state.get();
    if (!desktopCapabilities().bindsGlobalShortcuts) {
        // The hotkey service's own keys: nothing to say unless the desktop refused them (KDE's
        // global shortcuts gave the combination to another).
        if (state.phase != Phase::refused) return {};
    }
    switch (state.phase) {
        case Phase::binding:
            return "Asking the desktop to bind the hotkey\xE2\x80\xA6";
        case Phase::bound:
            return state.trigger.empty()
                       ? std::string(
                             "The desktop binds the switch, with no key combination yet: choose one in "
                             "the desktop's keyboard settings.")
                       : "The desktop binds the switch to " + state.trigger +
                             ". Change it in the desktop's keyboard settings.";
        case Phase::refused:
            return "The desktop did not bind the hotkey: " + state.failure + ". Apply tries again.";
        // Leaves the switch for the text below it, which tells the user what applying will do.
        case Phase::unbound:
            break;
    }
    return "The desktop binds the combination chosen below for this program once it is applied.";
}

MultiScreenPageModel::KVMShortcutLine MultiScreenPageModel::kvmDesktopShortcut() const {
    const auto& shortcut = *controller_->kvmController->desktopShortcut;
    const KVMShortcutState& state = shortcut.state.get();
    const KVMHotkey chosen = controller_->kvmController->tempHotkey.get();
    KVMShortcutLine line;
    line.button = state.stored ? kUpdateShortcutText : kAddShortcutText;
    const bool busy =
        state.phase == KVMShortcutState::Phase::reading || state.phase == KVMShortcutState::Phase::writing;
    // With no failure and the chosen keys already held, the button is off, as a write would change
    // nothing. After a failure it is on even for the same keys, so the user can try again. An
    // empty combination, an unread state or work under way keeps it off.
    line.buttonEnabled = state.phase != KVMShortcutState::Phase::unknown && !busy && !chosen.isEmpty() &&
                         (!state.failure.empty() || !shortcut.holds(chosen));
    if (state.phase == KVMShortcutState::Phase::unknown || state.phase == KVMShortcutState::Phase::reading) {
        line.status = "Reading the desktop's keyboard settings\xE2\x80\xA6";
    } else if (state.phase == KVMShortcutState::Phase::writing) {
        line.status = "Writing the desktop's keyboard settings\xE2\x80\xA6";
    } else if (!state.failure.empty()) {
        // Tested before the stored entry, so a failure is reported in place of the entry's
        // details.
        line.status = "The desktop's keyboard settings could not be changed or read: " + state.failure + ".";
    } else if (!state.stored) {
        line.status = std::string("Not in the desktop's keyboard settings yet: ") + kAddShortcutText +
                      " adds \"" + kKVMShortcutName + "\" with the combination chosen below.";
    } else {
        const auto& stored = *state.stored;
        // The described keys are preferred; if they come out empty the raw binding is shown, and
        // if that is empty too, the words "no key combination".
        const std::string keys = platform::describeShortcutKeys(stored.shortcut.keys);
        line.status = "In the desktop's keyboard settings: " +
                      (!keys.empty()             ? keys
                       : !stored.binding.empty() ? stored.binding
                                                 : std::string("no key combination")) +
                      ".";
        // An entry can exist and still start something else, so its own command line is shown, or
        // "nothing" when it has none.
        if (stored.shortcut.command != shortcut.command()) {
            line.status += " It runs " + (stored.commandLine.empty() ? "nothing" : stored.commandLine) +
                           ", not this installation's switch.";
        }
        line.status += " Change or remove it in " + shortcut.settingsPlace() + ".";
    }
    return line;
}

void MultiScreenPageModel::addKVMDesktopShortcut() {
    // Tests the button's condition again, so a call that comes while a write is under way does not
    // start a second one.
    if (!offersKVMDesktopShortcut() || !kvmDesktopShortcut().buttonEnabled) return;
    auto& kvm = *controller_->kvmController;
    kvm.desktopShortcut->write(kvm.tempHotkey.get());
}

std::string MultiScreenPageModel::kvmSwitchCommandLine() const {
    return platform::shellCommandLine(controller_->kvmController->desktopShortcut->command());
}

// True means only that the address was handed to the opener; a later failure arrives through
// links_.unopened. A missing opener is refused in the same way as an unfit address.
bool MultiScreenPageModel::openFAQ() {
    if (!sdk::isSecureWebAddress(links_.faqAddress) || !links_.open) {
        controller_->services().logWarning(std::string(kLogPrefix) + "openFAQ: refused the address " +
                                           links_.faqAddress);
        return false;
    }
    links_.open(links_.faqAddress, links_.unopened);
    return true;
}

void MultiScreenPageModel::toggleMultiFrameEnable() {
    auto& frames = *controller_->multiFrameController;
    frames.tempIsMultiFrameEnable.set(!frames.tempIsMultiFrameEnable.get());
    markChanged(frames.isUserConfigChanged);
}

void MultiScreenPageModel::clickLayout(std::int64_t index) {
    auto& frames = *controller_->multiFrameController;
    if (!frames.tempIsMultiFrameEnable.get() || index > 12) {
        return;  // a switched-off grid and the empty cells do not react
    }
    const FavouritesChange change = toggleFavourite(frames.tempSelectedLayoutItems.get(), index);
    // A refused click leaves the set and the change flags as they were. The log line below is
    // written in this case too and shows the unchanged set.
    if (change.refused) {
        if (alert_) alert_(kFavouritesLimitMessage, "OK");
    } else if (change.changed) {
        frames.tempSelectedLayoutItems.set(change.favourites);
        markChanged(frames.isUserConfigChanged);
    }
    controller_->services().logDebug(std::string(kLogPrefix) +
                                     "selectedItems:" + describeSet(frames.tempSelectedLayoutItems.get()));
}

bool MultiScreenPageModel::isLayoutSelected(std::int64_t index) const {
    return controller_->multiFrameController->tempSelectedLayoutItems.get().count(index) > 0;
}

std::size_t MultiScreenPageModel::favouriteCount() const {
    return controller_->multiFrameController->tempSelectedLayoutItems.get().size();
}

void MultiScreenPageModel::togglePIPPBPEnable() {
    auto& pip = *controller_->pippbpController;
    if (pip.isReadingMonitor.get()) {
        return;  // the reading's values would replace the edit
    }
    pip.tempIsPIPPBPEnable.set(!pip.tempIsPIPPBPEnable.get());
    markChanged(pip.isUserConfigChanged);
}

// With the switch on, no reading under way and modes {1, 3}, card 3 is enabled and card 2 is not.
bool MultiScreenPageModel::isPIPPBPCardEnabled(std::int64_t index) const {
    const auto& modes = controller_->pippbpSupportedModes;
    return !controller_->pippbpController->isReadingMonitor.get() &&
           controller_->pippbpController->tempIsPIPPBPEnable.get() &&
           std::find(modes.begin(), modes.end(), index) != modes.end();
}

void MultiScreenPageModel::clickPIPPBPCard(std::int64_t index) {
    if (index < 0 || index > 6 || !isPIPPBPCardEnabled(index)) {
        return;  // the blank cards and disabled cards take no taps
    }
    auto& pip = *controller_->pippbpController;
    // With card 3 selected, a tap on 3 stores -1 and a tap on 5 stores 5, so at most one card is
    // selected.
    pip.tempSelectedItem.set(pip.tempSelectedItem.get() == index ? -1 : index);
    markChanged(pip.isUserConfigChanged);
    controller_->services().logDebug(std::string(kLogPrefix) +
                                     "selectedItems:" + std::to_string(pip.tempSelectedItem.get()));
}

// The bool picks the side: false fills the A lists, true the B lists. No edit is counted, so
// opening the sheet does not enable "Apply".
void MultiScreenPageModel::openPIPPBPSettings() {
    auto& pip = *controller_->pippbpController;
    pip.tavrinOptionsA.set(pip.updateTavrinOptions(false));
    pip.tavrinOptionsB.set(pip.updateTavrinOptions(true));
    pip.inpuSourceOptionsA.set(pip.updateInputSourceOptions(false));
    pip.inpuSourceOptionsB.set(pip.updateInputSourceOptions(true));
}

void MultiScreenPageModel::confirmPIPPBPSettings() {
    // Comes before the shared flag is set, so whoever observes the flag already finds the
    // confirmed choices. The count is raised by hand here because markChanged would also need a
    // sub-controller flag to set.
    controller_->pippbpController->confirmSettings();
    ++edits_;
    controller_->isUserConfigChanged.set(true);
}

}  // namespace lumora::multimonitor
