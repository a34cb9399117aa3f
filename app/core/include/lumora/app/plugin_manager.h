#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lumora/app/app_data_manager.h"
#include "lumora/app/fixed_button_selection.h"
#include "lumora/contract/device_finder_plugin.h"
#include "lumora/contract/event_collector.h"
#include "lumora/contract/feature_info.h"
#include "lumora/contract/function_plugin.h"
#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/mouse_event.h"
#include "lumora/contract/observable.h"
#include "lumora/contract/plugin_metadata.h"

namespace lumora::platform {
class DispatchQueue;
class DynamicLoader;
class SystemLog;
}  // namespace lumora::platform

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::app {

// One sidebar row: a function plug-in and the features it offers for the current device.
struct FeatureRow {
    sdk::PluginMetadata plugin;
    std::vector<sdk::FeatureInfo> features;

    // Rows are equal when they name the same plug-in and features; an unchanged table is not
    // announced again.
    friend bool operator==(const FeatureRow& a, const FeatureRow& b) {
        return a.plugin.pluginName == b.plugin.pluginName && a.plugin.version == b.plugin.version &&
               a.features == b.features;
    }
};

// What one plug-in library built; either may be absent.
struct LoadedPlugins {
    sdk::DeviceFinderPluginPtr deviceFinder;
    sdk::FunctionPluginPtr functionPlugin;
};

// Where the manager finds what it does not own.
struct PluginManagerEnvironment {
    // The application bundle's frameworks folder; by default the one of the running program.
    std::filesystem::path frameworksFolder;
    // The dynamic loader; by default dlopen.
    platform::DynamicLoader* loader = nullptr;
    // The queue the feature table changes on; by default the process's main queue at that moment.
    std::shared_ptr<platform::DispatchQueue> mainQueue;
    // Where the plug-in about to be opened is named; by default the SDK's system log.
    platform::SystemLog* systemLog = nullptr;
};

// Finds, loads and owns the plug-ins, and keeps the sidebar's feature table. Loading and every
// published field belong to the main queue. Hold it in a std::shared_ptr: queued work checks that
// the manager still exists.
class PluginManager : public std::enable_shared_from_this<PluginManager> {
public:
    // Names the plug-in search skips: the SDK itself in either folder, and beside it in the bundle the
    // application's other libraries, which are no plug-ins (opened as one, each would only be logged
    // as an error at every start).
    static constexpr const char* kSDKLibraryFileName = "libLumoraCenter-SDK.so";
    static constexpr std::array<std::string_view, 3> kLibraryFrameworkNames{"LumoraCenter-SDK",
                                                                            "LumoraPlatform", "Corvane"};

    // The application's own device finders among its frameworks. The window's monitor list waits for
    // them and for nothing else, so a two-step load takes them first.
    static constexpr std::array<std::string_view, 1> kDeviceFinderFrameworkNames{"Orlinde"};

    PluginManager(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector,
                  std::shared_ptr<IAppDataManager> appDataManager, PluginManagerEnvironment environment = {});

    // Loads every plug-in: the ".so" files of the data folder's "Plugins", each with its resource
    // bundle, then the frameworks of the application bundle that no loaded plug-in already names.
    // False (with "Can't loaded plugins") when a folder cannot be listed; what loaded stays loaded.
    bool loadPlugins(const sdk::MainAppServicePtr& host);
    // The same load in two steps, so that a window can draw its first frame in between: the first
    // empties both lists and loads the data folder's plug-ins and the bundle's device finders, the second
    // the bundle's other frameworks. The finders' reports merged in between reached only the plug-ins of
    // the first step: each function plug-in of the second is told of `listed`, the monitors listed so
    // far, as one report before any later one. Each is false when a folder it lists cannot be listed.
    bool loadDeviceFinders(const sdk::MainAppServicePtr& host);
    bool loadOtherPlugins(const sdk::MainAppServicePtr& host,
                          const std::vector<sdk::LumoraDevicePtr>& listed = {});
    LoadedPlugins loadPluginWithBundle(const std::filesystem::path& path, const sdk::MainAppServicePtr& host);
    LoadedPlugins loadPluginWithoutBundle(const std::filesystem::path& path,
                                          const sdk::MainAppServicePtr& host);

    const std::vector<sdk::DeviceFinderPluginPtr>& deviceFinderPlugins() const {
        return deviceFinderPlugins_;
    }
    const std::vector<sdk::FunctionPluginPtr>& functionPlugins() const { return functionPlugins_; }

    // Rebuilds the table for the device on the main queue, then calls the completion there.
    void setCurrentDevice(sdk::LumoraDevicePtr device, std::function<void()> completion);
    // The rows for a device, function plug-ins by ascending precedence (equal ones in load order).
    std::vector<FeatureRow> buildFeatureTable(const sdk::LumoraDevicePtr& device) const;
    // On the main queue: asks one plug-in anew for the current device's features, keeps the other
    // rows, selects the table's first feature and clears the fixed button.
    void refreshFeatures(const std::string& pluginName);
    // The loaded function plug-in of that name, or null.
    sdk::FunctionPluginPtr functionPlugin(const std::string& pluginName) const;
    // Hands a mouse event to every function plug-in whose name is among the clients.
    void notifyMouseEventTriggered(const std::set<std::string>& activeClients, sdk::MouseEventType type,
                                   const sdk::MouseEvent& event);

    // True once the last step of a load has run: until then a device's feature table lacks plug-ins.
    sdk::Published<bool> pluginsLoaded{false};
    // Posts the task to the main queue once the plug-ins are loaded, at once when they are.
    void whenPluginsLoaded(std::function<void()> task);
    sdk::Published<std::vector<FeatureRow>> featureTable;
    sdk::Published<sdk::LumoraDevicePtr> currentDevice;
    sdk::Published<std::optional<sdk::FeatureInfo>> currentFeature;
    sdk::Published<FixedButtonSelection> currentFixedbutton{FixedButtonSelection::none};

    const sdk::LoggerPtr& logger() const { return logger_; }
    const sdk::EventCollectorPtr& eventCollector() const { return eventCollector_; }
    const std::shared_ptr<IAppDataManager>& appDataManager() const { return appDataManager_; }

    // <bundle>/Contents/Frameworks of the running program.
    static std::filesystem::path defaultFrameworksFolder();

private:
    LoadedPlugins load(const std::filesystem::path& path, const sdk::MainAppServicePtr& host,
                       bool withBundle);
    // A start that ended while a plug-in was being loaded left its record behind: that plug-in is
    // skipped by later starts until its file changes.
    void takeRecordOfACrash();
    LoadedPlugins build(const std::filesystem::path& path, const sdk::MainAppServicePtr& host,
                        bool withBundle);
    bool crashedBefore(const std::string& record) const;
    enum class Frameworks { all, deviceFinders, others };
    // Empties both lists and loads the data folder's plug-ins: the first step of every load.
    bool startLoading(const sdk::MainAppServicePtr& host);
    bool loadDataFolder(const sdk::MainAppServicePtr& host);
    bool loadFrameworks(const sdk::MainAppServicePtr& host, Frameworks which);
    void finishLoading();
    void keep(LoadedPlugins plugins);
    bool isLoadedName(const std::string& name) const;
    std::vector<sdk::FunctionPluginPtr> functionPluginsByPrecedence() const;
    void onMainQueue(std::function<void(PluginManager&)> work);

    sdk::LoggerPtr logger_;
    sdk::EventCollectorPtr eventCollector_;
    std::shared_ptr<IAppDataManager> appDataManager_;
    std::filesystem::path frameworksFolder_;
    platform::DynamicLoader& loader_;
    std::shared_ptr<platform::DispatchQueue> mainQueue_;
    platform::SystemLog& systemLog_;
    std::vector<std::string> crashed_;  // "<size>:<modified> <path>" of each plug-in that crashed a start
    std::vector<sdk::DeviceFinderPluginPtr> deviceFinderPlugins_;
    std::vector<sdk::FunctionPluginPtr> functionPlugins_;
    std::vector<std::function<void()>> afterLoading_;
};

}  // namespace lumora::app
