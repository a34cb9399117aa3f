/*
 * Builds what the main window needs out of fakes that the fixture owns: parts() hands the same
 * objects to each window or model made from it, and the callbacks write into the fixture's own
 * lists and counters. The constructor makes the update channel and loads an empty plug-in set; a
 * test may call loadPlugins() again with its own list before it builds a window.
 */
#include "window_support.h"

#include "lumora/platform/dispatch.h"

namespace lumora::app::testing {

WindowFixture::WindowFixture() {
    update = makeUpdateChannel(queue);
    // A test that loads no plug-ins of its own still gets a manager that has been through loading.
    loadPlugins({});
}

std::shared_ptr<sdk::SoftwareUpdateInformation> WindowFixture::makeUpdateChannel(
    std::shared_ptr<platform::DispatchQueue> checks) {
    sdk::SoftwareUpdateSettings settings;
    settings.downloadHost = "updates.invalid";
    settings.currentVersion = "1.0.0.1";
    settings.downloadFolder = temp.path() / "Updates";
    settings.http = http;
    settings.checkQueue = std::move(checks);
    settings.installQueue = queue;
    settings.mainQueue = queue;
    // Replaces the end of the process by nothing, so that an install cannot take the test run
    // down.
    settings.endProcess = [] {};
    return sdk::SoftwareUpdateInformation::create("UpdateInformation.txt", true, true, settings);
}

WindowFixture::~WindowFixture() = default;

void WindowFixture::loadPlugins(const std::vector<std::pair<std::string, std::vector<std::string>>>& list) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Identifiers follow the load order: 10, 20, 30 and so on.
        entries.push_back({list[i].first, static_cast<std::int64_t>(10 * (i + 1)), list[i].second});
    }
    prepareWithFeatures(entries);
    manager->loadPlugins(std::make_shared<StubHost>());
}

// The parts hold raw pointers to members and lambdas over `this`, so the fixture must outlive
// whatever is built from them.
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
    parts.desktop.openAddress = [this](const std::string& address) {
        opened.push_back(address);
        // Read when the call comes, so a test can change the answer after the window is built.
        return browserOpens;
    };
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
