#include "window_support.h"

#include "lumora/platform/dispatch.h"

namespace lumora::app::testing {

WindowFixture::WindowFixture() {
    previousMain = platform::mainQueuePtr();
    platform::setMainQueue(queue);
    sdk::SoftwareUpdateSettings settings;
    settings.downloadHost = "updates.invalid";
    settings.currentVersion = "1.0.0.1";
    settings.downloadFolder = temp.path() / "Updates";
    settings.http = http;
    settings.checkQueue = queue;
    settings.installQueue = queue;
    settings.endProcess = [] {};
    update = sdk::SoftwareUpdateInformation::create("UpdateInformation.txt", true, true, settings);
    loadPlugins({});
}

WindowFixture::~WindowFixture() { platform::setMainQueue(previousMain); }

void WindowFixture::loadPlugins(const std::vector<std::pair<std::string, std::vector<std::string>>>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string file = "lib" + std::to_string(i) + list[i].first + ".so";
        auto plugin =
            std::make_shared<FakeFunctionPlugin>(list[i].first, static_cast<std::int64_t>(10 * (i + 1)));
        plugin->featureNames = list[i].second;
        loader.libraries[file].functionPlugin = plugin;
        plugins.push_back(plugin);
        touchFile(temp.path() / "Plugins" / file);
    }
    std::filesystem::create_directories(temp.path() / "Plugins");
    std::filesystem::create_directories(temp.path() / "Frameworks");
    manager = std::make_shared<PluginManager>(
        std::make_shared<RecordingLogger>(), nullptr, std::make_shared<FixedDataManager>(temp.path()),
        PluginManagerEnvironment{temp.path() / "Frameworks", &loader, queue});
    manager->loadPlugins(std::make_shared<StubHost>());
}

MainWindowParts WindowFixture::parts() {
    MainWindowParts parts;
    parts.pluginManager = manager;
    parts.devicesList = devices;
    parts.applicationSetting = setting;
    parts.userPreferences = preferences;
    parts.softwareUpdateInformation = update;
    parts.themeProvider = &theme;
    parts.defaults = &defaults;
    parts.notificationCenter = &center;
    parts.mainQueue = queue;
    parts.backgroundQueue = queue;
    parts.console = [this](const std::string& line) { console.push_back(line); };
    parts.desktop.setBrightnessTapEnabled = [this](bool enabled) { tapSwitches.push_back(enabled); };
    parts.desktop.isProcessTrusted = [this] { return trusted; };
    parts.desktop.openAddress = [this](const std::string& address) { opened.push_back(address); };
    parts.desktop.showAccessibilityPrompt = [this] { ++prompts; };
    return parts;
}

std::shared_ptr<MainWindowModel> WindowFixture::makeModel() { return MainWindowModel::create(parts()); }

sdk::LumoraDevicePtr WindowFixture::monitor(const std::string& name, const std::string& serial) {
    return std::make_shared<sdk::LumoraDevice>(name, serial, name + " display", nullptr);
}

std::string WindowFixture::currentFeatureName() const {
    const auto& feature = manager->currentFeature.get();
    return feature ? feature->featureName : std::string("<none>");
}

}  // namespace lumora::app::testing
