#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/app/application_setting.h"
#include "lumora/app/console.h"
#include "lumora/app/devices_view_model.h"
#include "lumora/app/fixed_button_selection.h"
#include "lumora/app/local_notification_center.h"
#include "lumora/app/plugin_manager.h"
#include "lumora/app/user_preferences.h"
#include "lumora/contract/feature_info.h"
#include "lumora/contract/observable.h"

namespace lumora::platform {
class DispatchQueue;
class StoredFileNotices;
class UserDefaults;
}  // namespace lumora::platform

namespace lumora::sdk {
class SoftwareUpdateInformation;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::app {

// What the window asks of the desktop; tests hand in their own.
struct WindowDesktop {
    // Switches the brightness-key event tap on or off; does nothing while no tap exists.
    std::function<void(bool enabled)> setBrightnessTapEnabled;
    // Whether the process may use the accessibility services that the tap needs.
    std::function<bool()> isProcessTrusted;
    // Whether another program holds the brightness keys, so the tap would see none; none: nobody.
    std::function<bool()> brightnessKeysTakenElsewhere;
    // Opens a web address with the desktop's handler; called off the GUI thread.
    // True when the desktop reports that something opened the address.
    std::function<bool(const std::string& address)> openAddress;
    // Tells the user that the accessibility permission is missing (a modal prompt).
    std::function<void()> showAccessibilityPrompt;
};

// The shared objects the window acts on, created once by the start-up code.
struct MainWindowParts {
    std::shared_ptr<PluginManager> pluginManager;
    std::shared_ptr<DevicesViewModel> devicesList;
    std::shared_ptr<ApplicationSetting> applicationSetting;
    std::shared_ptr<UserPreferences> userPreferences;
    std::shared_ptr<sdk::SoftwareUpdateInformation> softwareUpdateInformation;
    sdk::ThemeEnvironment* themeProvider = nullptr;
    platform::UserDefaults* defaults = nullptr;                // none: the standard user defaults
    // What the user is told of the other stored files; none: the process's.
    platform::StoredFileNotices* storedFileNotices = nullptr;
    LocalNotificationCenter* notificationCenter = nullptr;     // none: the default centre
    std::shared_ptr<platform::DispatchQueue> mainQueue;        // none: the process's main queue
    std::shared_ptr<platform::DispatchQueue> backgroundQueue;  // none: a serial queue of its own
    ConsoleWriter console;                                     // none: standard output
    WindowDesktop desktop;                                     // empty members: this machine's
    // Set when the monitors listed are simulated for want of a real one: the lines the sidebar shows
    // under the monitors, saying so and why; the dropdown then marks their names "(simulated)".
    std::vector<std::string> simulationNotice;
};

// The maker's FAQ page; the user-defaults key "helpPageAddress" replaces it.
inline constexpr const char* kHelpPageAddressKey = "helpPageAddress";
inline constexpr const char* kDefaultHelpPageAddress = "https://www.kavo-display.com/support/faq";

// The page that the page area shows. `searching` is none: while the busy overlay waits for the finders'
// first answer, or for the features of the monitor just chosen, the settings page that stands for "no
// feature" would only be replaced.
enum class WindowPage { feature, userCenter, help, applicationSettings, searching };

// The main window's behaviour apart from drawing: which monitor, feature and fixed page are chosen,
// what the host's notifications change, and what happens when the window appears. The choices live
// in the plug-in manager. Hold it in a std::shared_ptr: queued work checks that it still exists.
// Main thread only, except the notification observer, which hops to the main queue.
class MainWindowModel : public std::enable_shared_from_this<MainWindowModel> {
public:
    static std::shared_ptr<MainWindowModel> create(MainWindowParts parts);
    ~MainWindowModel();

    MainWindowModel(const MainWindowModel&) = delete;
    MainWindowModel& operator=(const MainWindowModel&) = delete;

    // Each time the window content comes on screen. The observers of the monitor list, the current
    // monitor and the host's notification are registered on the first appearance only, and end with
    // the model, so a notification is handled once however often the window appeared.
    void appear();

    void tapFeature(const sdk::FeatureInfo& feature);
    // The tap on the first listed feature of that name; false when the sidebar lists none such.
    bool tapFeatureNamed(const std::string& featureName);
    void tapApplicationSettings();
    void tapHelp();
    // The dropdown's pick.
    void chooseDevice(const sdk::LumoraDevicePtr& device);

    // Every feature of the table, row after row, as the sidebar lists them.
    std::vector<sdk::FeatureInfo> listedFeatures() const;
    std::optional<sdk::FeatureInfo> listedFeatureNamed(const std::string& featureName) const;
    WindowPage currentPage() const;
    bool isFeatureSelected(const sdk::FeatureInfo& feature) const;

    // The monitor list changed (after the first appearance).
    void deviceListChanged(const std::vector<sdk::LumoraDevicePtr>& list);
    // The current monitor changed to a record of another monitor.
    void currentDeviceChanged(const sdk::LumoraDevicePtr& device);
    // One "MainAppViewNotification", on the main thread.
    void handleNotification(const Notification& notification);

    const MainWindowParts& parts() const { return parts_; }
    // The simulation notice of a switch to simulated monitors made after the window showed.
    void setSimulationNotice(std::vector<std::string> lines) { parts_.simulationNotice = std::move(lines); }
    std::string helpPageAddress() const;
    // The last address that Help or a link feature gave the desktop and that nothing opened; the window
    // says so and shows it to copy.
    sdk::Published<std::optional<std::string>> unopenedAddress;
    // The lines the sidebar shows above the divider: the simulation notice, then, when the user
    // defaults cannot be saved, that settings are not being saved and why, then each stored file that
    // was kept aside or cannot be saved.
    std::vector<std::string> noticeLines() const;
    platform::StoredFileNotices& storedFileNotices() const { return *parts_.storedFileNotices; }

private:
    explicit MainWindowModel(MainWindowParts parts);

    void onMain(std::function<void(MainWindowModel&)> work);
    void onBackground(std::function<void()> work);
    void selectFeatures();
    void openWebAddress(const std::string& address);
    void write(const std::string& line) const;
    platform::UserDefaults& defaults() const;

    MainWindowParts parts_;
    bool appeared_ = false;
    sdk::LumoraDevicePtr lastDevice_;
    sdk::Connection deviceListConnection_;
    sdk::Connection currentDeviceConnection_;
    sdk::Connection pluginsLoadedConnection_;
    bool waitingForPlugins_ = false;  // a monitor is chosen and its table waits for the plug-ins
    sdk::Connection notificationConnection_;
};

}  // namespace lumora::app
