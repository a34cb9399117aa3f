/*
 * Ties the monitor list, the plug-in manager and the busy overlay together, so that a chosen
 * monitor ends up with its features listed and a page to show. appear() has to run first, as it
 * connects the observers. From then on a new list picks a monitor, the published choice reaches
 * currentDeviceChanged(), and the background queue has the feature table rebuilt before
 * selectFeatures() picks the page. Taps and notifications write the same published feature and
 * fixed button, which currentPage() turns into a page. Posted jobs hold the model weakly, so they
 * leave it alone once it is gone.
 */
#include "lumora/app/main_window_model.h"

#include <algorithm>
#include <utility>

#include "lumora/app/device_selection_mark.h"
#include "lumora/app/main_app_view_notification.h"
#include "lumora/app/stored_options.h"
#include "lumora/app/web_address.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/platform/stored_file_notices.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/platform/workspace.h"
#include "lumora/uikit/theme_environment.h"
#include "lumora/update/software_update_information.h"

namespace lumora::app {

// The model must be owned by a shared_ptr: weak_from_this() yields an empty pointer otherwise, and
// onMain() would then drop its work without a word.
std::shared_ptr<MainWindowModel> MainWindowModel::create(MainWindowParts parts) {
    return std::shared_ptr<MainWindowModel>(new MainWindowModel(std::move(parts)));
}

MainWindowModel::MainWindowModel(MainWindowParts parts) : parts_(std::move(parts)) {
    if (!parts_.notificationCenter) {
        parts_.notificationCenter = &LocalNotificationCenter::defaultCenter();
    }
    parts_.mainQueue = platform::queueOrMain(parts_.mainQueue);
    if (!parts_.backgroundQueue) {
        parts_.backgroundQueue = std::make_shared<platform::SerialQueue>("MainWindow");
    }
    if (!parts_.console) {
        parts_.console = standardConsole();
    }
    if (!parts_.storedFileNotices) {
        parts_.storedFileNotices = &platform::StoredFileNotices::shared();
    }
    WindowDesktop& desktop = parts_.desktop;
    // Calling an empty std::function throws, so a missing desktop hook becomes one that does
    // nothing or gives a harmless answer.
    if (!desktop.setBrightnessTapEnabled) {
        desktop.setBrightnessTapEnabled = [](bool) {};
    }
    if (!desktop.isProcessTrusted) {
        desktop.isProcessTrusted = [] { return true; };  // Linux asks no such permission
    }
    if (!desktop.openAddress) {
        desktop.openAddress = [](const std::string& address) {
            return platform::systemWorkspace().open(address);
        };
    }
    if (!desktop.showAccessibilityPrompt) {
        desktop.showAccessibilityPrompt = [] {};
    }
}

MainWindowModel::~MainWindowModel() = default;

platform::UserDefaults& MainWindowModel::defaults() const {
    return parts_.defaults ? *parts_.defaults : platform::standardUserDefaults();
}

// Gathers the lines in a fixed order: simulation notice, failed save of the settings, then
// stored-file notices. It works on a copy, so parts_ keeps its own list.
std::vector<std::string> MainWindowModel::noticeLines() const {
    auto lines = parts_.simulationNotice;
    if (const auto problem = defaults().savingProblem(); !problem.empty()) {
        lines.push_back(platform::kSettingsNotSavedLead + problem + ".");
    }
    // The user defaults tell a failed save there too, so that the window hears of one after it showed.
    for (auto& line : parts_.storedFileNotices->lines()) {
        // Compared by exact text: a failed save reported by both sources shows once, but a
        // difference of one character would show it twice.
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
    }
    return lines;
}

void MainWindowModel::write(const std::string& line) const { parts_.console(line); }

void MainWindowModel::onMain(std::function<void(MainWindowModel&)> work) {
    std::weak_ptr<MainWindowModel> weak = weak_from_this();
    // The weak pointer is locked when the job runs, not when it is posted. The shared pointer from
    // the lock then keeps the model alive until the work returns.
    parts_.mainQueue->post([weak, work = std::move(work)] {
        if (auto self = weak.lock()) {
            work(*self);
        }
    });
}

// Unlike onMain(), this does not guard the model's lifetime, so the work passed in must capture a
// weak pointer rather than this.
void MainWindowModel::onBackground(std::function<void()> work) {
    parts_.backgroundQueue->post(std::move(work));
}

void MainWindowModel::appear() {
    // The accessibility check: from the background queue back onto the main queue.
    std::weak_ptr<MainWindowModel> weak = weak_from_this();
    std::shared_ptr<platform::DispatchQueue> mainQueue = parts_.mainQueue;
    // This stands outside the first-appearance block, so the prompt comes back at each appearance
    // for as long as the process is not trusted.
    onBackground([weak, mainQueue] {
        mainQueue->post([weak] {
            if (auto self = weak.lock(); self && !self->parts_.desktop.isProcessTrusted()) {
                self->parts_.desktop.showAccessibilityPrompt();
            }
        });
    });

    const bool firstAppearance = !appeared_;
    if (firstAppearance) {
        appeared_ = true;
        notificationConnection_ = parts_.notificationCenter->observe(
            kMainAppViewNotification, [weak](const Notification& notification) {
                // Posted on any thread; handled on the main queue.
                if (auto self = weak.lock()) {
                    self->onMain(
                        [notification](MainWindowModel& model) { model.handleNotification(notification); });
                }
            });
        deviceListConnection_ = parts_.devicesList->deviceList.observe(
            [this](const std::vector<sdk::LumoraDevicePtr>& list) { deviceListChanged(list); });
        currentDeviceConnection_ =
            parts_.pluginManager->currentDevice.observe([this](const sdk::LumoraDevicePtr& device) {
                // Two records are compared by value, and a null on either side by pointer. A fresh
                // record equal to the last one therefore causes no rebuild, while going from a
                // monitor to null, or back, does.
                const bool same = device && lastDevice_ ? *device == *lastDevice_ : device == lastDevice_;
                lastDevice_ = device;
                if (!same) {
                    currentDeviceChanged(device);
                }
            });
        // Plug-ins that load after a monitor was chosen add their features to its table.
        pluginsLoadedConnection_ = parts_.pluginManager->pluginsLoaded.observe([this](bool loaded) {
            // The order of the tests matters: a report of false stops before the exchange and
            // leaves the wait standing. The exchange clears the flag, so a second report of true
            // does not rebuild again.
            if (loaded && std::exchange(waitingForPlugins_, false) && lastDevice_) {
                currentDeviceChanged(lastDevice_);
            }
        });
    }

    // Only switching off happens here. The tap is switched on in handleNotification(), when a busy
    // view ends and the process is trusted.
    if (!parts_.userPreferences->isMediaKeyBrightnessControlEnabled()) {
        parts_.desktop.setBrightnessTapEnabled(false);
    }
    if (parts_.softwareUpdateInformation) {
        parts_.softwareUpdateInformation->isAutoUpdateEnabled.set(storedUpdateOption(defaults()) ==
                                                                  kUpdateOptionAuto);
    }

    // The dropdown's own rule: with no current monitor it takes the first one of the list.
    const auto& list = parts_.devicesList->deviceList.get();
    if (!parts_.pluginManager->currentDevice.get() && !list.empty()) {
        chooseDevice(list.front());
    } else if (firstAppearance && parts_.pluginManager->currentDevice.get() && !lastDevice_) {
        // The dropdown came on screen first and already chose: that choice loads the features too.
        lastDevice_ = parts_.pluginManager->currentDevice.get();
        currentDeviceChanged(lastDevice_);
    }
}

// This just publishes the choice. The feature table follows through the observer that appear()
// connects.
void MainWindowModel::chooseDevice(const sdk::LumoraDevicePtr& device) {
    parts_.pluginManager->currentDevice.set(device);
}

// Flattens the table row by row and keeps its order, on which selectFeatures() relies for the
// first feature and listedFeatureNamed() for the first match.
std::vector<sdk::FeatureInfo> MainWindowModel::listedFeatures() const {
    std::vector<sdk::FeatureInfo> features;
    for (const FeatureRow& row : parts_.pluginManager->featureTable.get()) {
        features.insert(features.end(), row.features.begin(), row.features.end());
    }
    return features;
}

// Returns a copy, because the searched list is a local one. The name must match exactly, and of
// two features with the same name the earlier one is found.
std::optional<sdk::FeatureInfo> MainWindowModel::listedFeatureNamed(const std::string& featureName) const {
    const std::vector<sdk::FeatureInfo> features = listedFeatures();
    const auto found = std::find_if(features.begin(), features.end(), [&](const sdk::FeatureInfo& feature) {
        return feature.featureName == featureName;
    });
    if (found == features.end()) {
        return std::nullopt;
    }
    return *found;
}

WindowPage MainWindowModel::currentPage() const {
    const PluginManager& manager = *parts_.pluginManager;
    // A fixed button outranks the current feature: with help selected, the help page shows even
    // while a feature is still set.
    switch (manager.currentFixedbutton.get()) {
        case FixedButtonSelection::none:
            if (manager.currentFeature.get()) return WindowPage::feature;
            // Under the overlay that waits for the finders' first answer, or for the features of the
            // monitor just chosen, the settings page would only stand until they come.
            if (parts_.applicationSetting && parts_.applicationSetting->isShowingBusyView.get() &&
                ((parts_.devicesList && !parts_.devicesList->hasFinderReport.get()) ||
                 manager.currentDevice.get())) {
                return WindowPage::searching;
            }
            return WindowPage::applicationSettings;
        case FixedButtonSelection::userCenter:
            return WindowPage::userCenter;
        case FixedButtonSelection::help:
            return WindowPage::help;
        case FixedButtonSelection::applicationSetting:
            break;
    }
    return WindowPage::applicationSettings;
}

bool MainWindowModel::isFeatureSelected(const sdk::FeatureInfo& feature) const {
    const auto& current = parts_.pluginManager->currentFeature.get();
    return current && current->id() == feature.id();
}

// A link opens its address and leaves the current page alone; one without an address does nothing.
void MainWindowModel::tapFeature(const sdk::FeatureInfo& feature) {
    if (feature.featureType == sdk::FeatureType::hyperlink) {
        if (feature.hyperlink) {
            openWebAddress(*feature.hyperlink);
        }
        return;
    }
    PluginManager& manager = *parts_.pluginManager;
    if (!isFeatureSelected(feature)) {
        manager.currentFeature.set(feature);
    }
    // Reset even when the feature was already current, since a fixed button would otherwise keep
    // hiding it. The feature is set first, so that currentPage() never finds neither of the two in
    // between and falls back to the settings.
    manager.currentFixedbutton.set(FixedButtonSelection::none);
}

// True means that the name was listed, not that a page changed: a link counts too, even if its
// address is refused.
bool MainWindowModel::tapFeatureNamed(const std::string& featureName) {
    const std::optional<sdk::FeatureInfo> feature = listedFeatureNamed(featureName);
    if (!feature) {
        return false;
    }
    tapFeature(*feature);
    return true;
}

void MainWindowModel::tapApplicationSettings() {
    parts_.pluginManager->currentFeature.set(std::nullopt);
    parts_.pluginManager->currentFixedbutton.set(FixedButtonSelection::applicationSetting);
}

std::string MainWindowModel::helpPageAddress() const {
    return defaults().stringValue(kHelpPageAddressKey).value_or(kDefaultHelpPageAddress);
}

void MainWindowModel::tapHelp() { openWebAddress(helpPageAddress()); }

// The two failures are told differently: a refused address goes to the console alone, while one
// that no browser opened is also published in unopenedAddress.
void MainWindowModel::openWebAddress(const std::string& address) {
    if (!isOpenableWebAddress(address)) {
        write("Refused to open the address: " + address);
        return;
    }
    // Copied out of the model, so the background job can open the address even if the model is
    // gone by then.
    auto open = parts_.desktop.openAddress;
    std::weak_ptr<MainWindowModel> weak = weak_from_this();
    onBackground([open, address, weak, mainQueue = parts_.mainQueue] {
        if (open(address)) {
            return;
        }
        mainQueue->post([weak, address] {
            if (auto self = weak.lock()) {
                self->write("No browser opened the address: " + address);
                // Told each time: the same address failing again is news again.
                self->unopenedAddress.set(std::nullopt);
                self->unopenedAddress.set(address);
            }
        });
    });
}

void MainWindowModel::deviceListChanged(const std::vector<sdk::LumoraDevicePtr>& list) {
    PluginManager& manager = *parts_.pluginManager;
    if (list.empty()) {
        // When a monitor was current, the observer answers this with the same reset. When none
        // was, it sees no change and stays quiet, so the lines below are still needed.
        manager.currentDevice.set(nullptr);
        manager.featureTable.set({});
        manager.currentFeature.set(std::nullopt);
        manager.currentFixedbutton.set(FixedButtonSelection::applicationSetting);
        return;
    }
    write(manager.currentDevice.get() ? "current device is not nil."
                                      : "current device is nil, select the first one");
    // Every record gets a mark (one without reads "false" in the dropdown); the first marked one wins.
    sdk::LumoraDevicePtr selected;
    for (const auto& device : list) {
        markUnmarkedDeviceUnselected(*device);
        // The loop runs on after the first hit so that later records get their marks too. With
        // marks false, true, true the second record is selected.
        if (deviceIsSelected(*device) && !selected) {
            selected = device;
        }
    }
    if (selected) {
        write("nothing selected, select the first one which is selected.");
    } else {
        write("nothing selected, select the first one");
        selected = list.front();
        // The mark is stored on the record, so a later pass over it picks the same monitor again.
        setDeviceIsSelected(*selected, true);
    }
    // The marks decide here, not the earlier current monitor. If the outcome equals lastDevice_,
    // the observer stops it and the user's page stays.
    manager.currentDevice.set(selected);
}

void MainWindowModel::currentDeviceChanged(const sdk::LumoraDevicePtr& device) {
    write("currentDevice Changed, update feature list...");
    PluginManager& manager = *parts_.pluginManager;
    if (!device) {
        manager.featureTable.set({});
        manager.currentFeature.set(std::nullopt);
        manager.currentFixedbutton.set(FixedButtonSelection::applicationSetting);
        // A monitor that waited for the plug-ins under the overlay has gone: nothing ends the wait now.
        if (std::exchange(waitingForPlugins_, false)) parts_.applicationSetting->setShowingBusyView(false);
        return;
    }
    // Raised before the plug-in test, so that it also covers the wait. It comes down after the
    // rebuild, or when the monitor goes away during the wait.
    parts_.applicationSetting->setShowingBusyView(true);
    if (parts_.themeProvider && storedThemeOption(defaults()) == kThemeOptionAuto) {
        parts_.themeProvider->selectTheme(themeForMonitorName(device->deviceName()));
    }
    if (!manager.pluginsLoaded.get()) {
        waitingForPlugins_ = true;
        return;  // the overlay stays up: the table is built once the plug-ins are in
    }

    std::weak_ptr<MainWindowModel> weak = weak_from_this();
    std::shared_ptr<PluginManager> pluginManager = parts_.pluginManager;
    std::shared_ptr<platform::DispatchQueue> mainQueue = parts_.mainQueue;
    onBackground([weak, pluginManager, mainQueue, device] {
        pluginManager->setCurrentDevice(device, [weak] {
            if (auto self = weak.lock()) {
                self->selectFeatures();
            }
        });
        // Queued after the rebuild, so the overlay hides once the new features are in place.
        mainQueue->post([weak] {
            if (auto self = weak.lock()) {
                self->parts_.applicationSetting->setShowingBusyView(false);
            }
        });
    });
}

// Runs when the new table is ready and starts at its first feature, whatever page was open before.
// An empty table leads to the settings page.
void MainWindowModel::selectFeatures() {
    PluginManager& manager = *parts_.pluginManager;
    const std::vector<sdk::FeatureInfo> features = listedFeatures();
    if (features.empty()) {
        manager.currentFeature.set(std::nullopt);
        manager.currentFixedbutton.set(FixedButtonSelection::applicationSetting);
    } else {
        manager.currentFeature.set(features.front());
        manager.currentFixedbutton.set(FixedButtonSelection::none);
    }
}

void MainWindowModel::handleNotification(const Notification& notification) {
    const auto* type =
        userInfoValue<MainAppViewNotificationType>(notification.userInfo, kMainAppViewNotificationTypeKey);
    if (!type) {
        return;
    }
    if (*type == MainAppViewNotificationType::busyView) {
        const bool* visible = userInfoValue<bool>(notification.userInfo, kVisibleKey);
        if (!visible) {
            return;
        }
        if (parts_.userPreferences->isMediaKeyBrightnessControlEnabled()) {
            // The tap is off while the busy view is up. With visible false it comes back on only
            // for a trusted process; with visible true it goes off in either case.
            parts_.desktop.setBrightnessTapEnabled(!*visible && parts_.desktop.isProcessTrusted());
        }
        // Copied because visible points into the notification, which may be gone when the posted
        // job runs.
        const bool value = *visible;
        onMain(
            [value](MainWindowModel& model) { model.parts_.applicationSetting->setShowingBusyView(value); });
        return;
    }
    write("Get event that jump to another page");
    const std::string* pageName = userInfoValue<std::string>(notification.userInfo, kPageNameKey);
    if (!pageName) {
        return;
    }
    write("pagen name: " + *pageName);
    // Looked up in the table as it is now, and the feature is copied into the job. An unlisted
    // name leaves the page as it is.
    const std::optional<sdk::FeatureInfo> found = listedFeatureNamed(*pageName);
    if (!found) {
        return;
    }
    onMain([feature = *found](MainWindowModel& model) {
        model.parts_.pluginManager->currentFeature.set(feature);
        model.parts_.pluginManager->currentFixedbutton.set(FixedButtonSelection::none);
    });
}

}  // namespace lumora::app
