#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/app/app_data_manager.h"
#include "lumora/app/application_setting.h"
#include "lumora/app/brightness_adjuster.h"
#include "lumora/app/devices_view_model.h"
#include "lumora/app/host_service.h"
#include "lumora/app/local_notification_center.h"
#include "lumora/app/media_key_event_tap_manager.h"
#include "lumora/app/plugin_manager.h"
#include "lumora/app/user_preferences.h"
#include "lumora/contract/observable.h"
#include "lumora/monitor/display_detection.h"

namespace lumora::platform {
class Clock;
class DispatchQueue;
class DisplaySettings;
class UserDefaults;
}  // namespace lumora::platform

namespace lumora::sdk {
class HIDManagerAPI;
class HotkeyAPI;
class MouseEventMonitor;
class SoftwareUpdateInformation;
}  // namespace lumora::sdk

namespace lumora::app {

// The command line of the program.
struct StartupOptions {
    bool simulate = false;           // --simulate [FILE]: simulated screens even with real monitors
    std::string simulationFile;      // FILE of --simulate: another definition, screen set or folder
    std::optional<int> exitAfterMs;  // --exit-after-ms N: quit N ms after the event loop started
    std::string screenshotFile;      // --screenshot FILE: write the window once its page is ready
    std::string featureName;         // --feature NAME: the sidebar feature to select at start
    std::string walkFolder;          // --walk FOLDER: walk every page and dialog, pictures into FOLDER
    std::string lookName;            // --look NAME: velmor, qor or standard, chosen before the window
    bool kvmSwitch = false;          // --kvm-switch: ask the running application to switch KVM source
    bool help = false;               // --help: print the usage
    bool version = false;            // --version: print the version
    std::string error;               // set when the arguments cannot be used

    // Every flag with what it takes, one line each.
    static const char* usage();

    static StartupOptions parse(const std::vector<std::string>& arguments);
};

// Simulated screens when asked (--simulate), chosen before the window, with the simulated dial
// accessory. False when not asked, or when the definitions could not be loaded (`reason` says so).
// Nothing here asks a monitor anything: whether a real one answers is told after the window shows
// (MonitorReachCheck).
bool chooseSimulatedDisplays(const StartupOptions& options, std::string* reason);

// Puts the process on the shipped simulated screens for want of a real monitor that answers; the real
// accessories stay (a dial plugged in still serves). False when they could not be loaded; `reason`
// says why either way.
bool fallBackToSimulatedDisplays(std::string* reason);

// What the window says when it shows simulated monitors for want of a real one: that they are
// simulated, and why each display found could not be reached; one line each.
std::vector<std::string> simulatedMonitorNotice(const std::vector<sdk::DetectedDisplay>& detected);

// The main application's object graph, built in a fixed order before any window exists; the
// plug-ins are loaded when the constructor returns. Main queue only.
class LumoraCenterApp {
public:
    static constexpr const char* kBrightnessQueueLabel = "com.kavo.display.LCX_BrightnessAdjustment";

    // What tests replace; every null field is the process's own.
    struct Environment {
        PluginManagerEnvironment plugins;
        sdk::LoggerPtr logger;                                     // null: the application's FileLogger
        std::shared_ptr<IAppDataManager> appDataManager;           // null: AppDataManager(logger)
        std::shared_ptr<platform::DispatchQueue> brightnessQueue;  // null: a serial queue of its own
        MediaKeyEventTapManager* tapManager = nullptr;
        platform::Clock* clock = nullptr;
        platform::UserDefaults* userDefaults = nullptr;
        std::shared_ptr<platform::DisplaySettings> displaySettings;
        LocalNotificationCenter* notificationCenter = nullptr;
        std::shared_ptr<platform::DispatchQueue> mainQueue;
        // The plug-ins are loaded by loadPlugins(), not by the constructor: the program shows its window
        // first, which needs none of them.
        bool pluginsAfterWindow = false;
    };

    LumoraCenterApp();
    explicit LumoraCenterApp(Environment environment);
    ~LumoraCenterApp();

    // Loads every plug-in not loaded yet, once; the constructor does it unless the environment defers it.
    void loadPlugins();
    // Loads only the device finders (and the data folder's plug-ins), once, before loadPlugins: the
    // monitors are searched for while the window draws its first frame.
    void loadDeviceFinders();
    // The start task of the window: the brightness observer, then the host's four dispatchers.
    void registerHostCallbacks();
    void observeBrightnessNotification();

    const std::shared_ptr<DevicesViewModel>& devicesList() const { return devicesList_; }
    const std::shared_ptr<PluginManager>& pluginManager() const { return pluginManager_; }
    const std::shared_ptr<HostService>& host() const { return host_; }
    const std::shared_ptr<BrightnessAdjuster>& brightness() const { return brightness_; }
    const sdk::LoggerPtr& logger() const { return logger_; }
    const std::string& dataFolder() const { return dataFolder_; }
    const std::shared_ptr<sdk::MouseEventMonitor>& mouseEventMonitor() const { return mouseEventMonitor_; }
    const std::shared_ptr<sdk::HIDManagerAPI>& hidAPI() const { return hidAPI_; }
    const std::shared_ptr<sdk::HotkeyAPI>& hotkeyAPI() const { return hotkeyAPI_; }

    // Created on first use, then kept.
    ApplicationSetting& applicationSetting();
    UserPreferences& userPreferences();
    const std::shared_ptr<sdk::SoftwareUpdateInformation>& softwareUpdateInformation();

private:
    LocalNotificationCenter& notificationCenter() const;
    void logDeviceList(const std::vector<sdk::LumoraDevicePtr>& devices) const;

    Environment environment_;
    std::shared_ptr<DevicesViewModel> devicesList_;
    std::shared_ptr<platform::DispatchQueue> brightnessAdjustmentQueue_;
    std::shared_ptr<BrightnessAdjuster> brightness_;
    std::unique_ptr<ApplicationSetting> applicationSetting_;
    std::unique_ptr<UserPreferences> userPreferences_;
    std::shared_ptr<sdk::SoftwareUpdateInformation> softwareUpdateInformation_;
    std::shared_ptr<sdk::MouseEventMonitor> mouseEventMonitor_;
    std::shared_ptr<sdk::HIDManagerAPI> hidAPI_;
    std::shared_ptr<sdk::HotkeyAPI> hotkeyAPI_;
    sdk::LoggerPtr logger_;
    std::shared_ptr<IAppDataManager> appDataManager_;
    sdk::EventCollectorPtr eventCollector_;
    std::string dataFolder_;
    std::shared_ptr<PluginManager> pluginManager_;
    std::shared_ptr<HostService> host_;
    std::vector<sdk::Connection> observers_;  // never removed while the application runs
    sdk::Connection deviceLog_;
    bool pluginsLoaded_ = false;
    bool findersLoaded_ = false;
};

}  // namespace lumora::app
