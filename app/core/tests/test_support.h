#pragma once

// Fixtures shared by the application core's tests: a logger that records, plug-ins made in the test
// itself, a loader that hands them out for files in a temporary folder, and the Qt application.

#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/types.h>
#include <string>
#include <thread>
#include <vector>

#include "lumora/app/app_data_manager.h"
#include "lumora/contract/plugin_builder.h"
#include "lumora/platform/dynamic_loader.h"
#include "lumora/testing/recording_logger.h"

namespace lumora::app::testing {

using RecordingLogger = lumora::testing::RecordingLogger;

// A data folder whose paths the test chooses.
class FixedDataManager final : public IAppDataManager {
public:
    explicit FixedDataManager(std::filesystem::path base)
        : base_(std::move(base)), logs_(base_ / "Logs"), plugins_(base_ / "Plugins") {}
    const std::filesystem::path& appBaseUrl() const override { return base_; }
    const std::filesystem::path& loggerUrl() const override { return logs_; }
    const std::filesystem::path& pluginsUrl() const override { return plugins_; }
    bool createFolders() override { return std::filesystem::create_directories(plugins_); }

private:
    std::filesystem::path base_, logs_, plugins_;
};

// A function plug-in whose answers and received events the test sets and reads.
class FakeFunctionPlugin final : public sdk::IFunctionPlugin {
public:
    FakeFunctionPlugin(std::string name, std::int64_t precedence, std::int64_t sdkVersion = 1)
        : metadata_(std::move(name), "1.0", 1, {}, sdkVersion, ""), precedence_(precedence) {}

    const sdk::PluginMetadata& pluginMetadata() const override { return metadata_; }
    std::int64_t precedence() const override { return precedence_; }

    std::vector<sdk::FeatureInfo> getFeatures(const sdk::LumoraDevicePtr& device) override {
        ++featureRequests;
        lastDevice = device;
        std::vector<sdk::FeatureInfo> features;
        for (const auto& name : featureNames) {
            const auto link = links.find(name);
            const bool isLink = link != links.end();
            features.emplace_back(
                name, metadata_.pluginName, isLink ? sdk::FeatureType::hyperlink : sdk::FeatureType::view,
                isLink ? std::optional<std::string>(link->second) : std::nullopt,
                std::vector<sdk::ThemedIconSet>{}, static_cast<std::int64_t>(features.size()), nullptr);
        }
        return features;
    }
    QWidget* getFeatureContent(const sdk::LumoraDevicePtr&, std::int64_t identifier,
                               sdk::ThemeEnvironment&) override {
        requestedPages.push_back(identifier);
        return pageFactory ? pageFactory() : nullptr;
    }

    void notifiedDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& added,
                               const std::vector<sdk::LumoraDevicePtr>& removed) override {
        events.push_back("device " + std::to_string(added.size()) + "+" + std::to_string(removed.size()));
    }
    void notifiedMouseEventTriggered(sdk::MouseEventType type, const sdk::MouseEvent&) override {
        events.push_back("mouse " + std::to_string(static_cast<int>(type)));
    }
    void notifiedHotkeyTriggered(const sdk::Uuid& id) override {
        events.push_back("hotkey " + id.toString());
    }
    void notifiedHIDDeviceChanged(sdk::HIDDeviceEvent type, const sdk::LumoraHIDDevicePtr&) override {
        events.push_back(type == sdk::HIDDeviceEvent::add ? "hid add" : "hid remove");
    }
    void notifiedHIDDeviceInputReceived(const sdk::LumoraHIDDevicePtr&,
                                        const std::vector<std::uint8_t>& data) override {
        events.push_back("hid input " + std::to_string(data.size()));
    }

    std::vector<std::string> featureNames;
    // Features of featureNames listed as links to these addresses.
    std::map<std::string, std::string> links;
    std::function<QWidget*()> pageFactory;
    int featureRequests = 0;
    sdk::LumoraDevicePtr lastDevice;
    std::vector<std::int64_t> requestedPages;
    std::vector<std::string> events;

private:
    sdk::PluginMetadata metadata_;
    std::int64_t precedence_;
};

class FakeDeviceFinder final : public sdk::IDeviceFinderPlugin {
public:
    explicit FakeDeviceFinder(std::string name) : metadata_(std::move(name), "1.0", 1, {}, 1, "") {}
    const sdk::PluginMetadata& pluginMetadata() const override { return metadata_; }

private:
    sdk::PluginMetadata metadata_;
};

// What one fake library builds.
struct FakeLibrary {
    std::shared_ptr<FakeDeviceFinder> deviceFinder;
    std::shared_ptr<FakeFunctionPlugin> functionPlugin;
    bool hasEntry = true;
    bool builderThrows = false;
    // The bundle and host the builder was handed, and the order of its builds.
    sdk::BundlePtr bundle;
    std::weak_ptr<sdk::IMainAppService> host;  // held as weakly as a plug-in holds it
    std::vector<std::string> calls;
};

// A loader that opens every file named in its table, whatever the file holds, and whose createPlugin
// builds that entry's plug-ins. Records what it was asked to open.
class FakeLoader final : public platform::DynamicLoader {
public:
    std::map<std::string, FakeLibrary> libraries;  // by file name
    std::vector<std::filesystem::path> opened;
    std::optional<std::string> openError;  // for names not in the table; nothing: an error without text

    platform::LoadedLibrary open(const std::filesystem::path& path) override {
        opened.push_back(path);
        const auto found = libraries.find(path.filename().string());
        if (found == libraries.end()) {
            return {nullptr, openError};
        }
        return {&found->second, std::nullopt};
    }
    void* symbol(void* handle, const std::string& name) override {
        auto* library = static_cast<FakeLibrary*>(handle);
        if (name != sdk::kCreatePluginSymbol || !library->hasEntry) {
            return nullptr;
        }
        pending() = library;  // createPlugin is called right after the look-up
        return reinterpret_cast<void*>(&createPlugin);
    }

private:
    class Builder final : public sdk::PluginBuilder {
    public:
        explicit Builder(FakeLibrary& library) : library_(library) {}
        sdk::FunctionPluginPtr buildFunctionPlugin(sdk::LoggerPtr, sdk::EventCollectorPtr,
                                                   sdk::MainAppServicePtr host,
                                                   sdk::BundlePtr bundle) override {
            library_.calls.push_back("function");
            library_.bundle = std::move(bundle);
            library_.host = host;
            if (library_.functionPlugin) library_.functionPlugin->setHost(host);
            return library_.functionPlugin;
        }
        sdk::DeviceFinderPluginPtr buildDeviceFinderPlugin(sdk::LoggerPtr, sdk::EventCollectorPtr,
                                                           sdk::MainAppServicePtr) override {
            library_.calls.push_back("finder");
            if (library_.builderThrows) throw std::runtime_error("finder failed");
            return library_.deviceFinder;
        }

    private:
        FakeLibrary& library_;
    };

    static FakeLibrary*& pending() {
        static FakeLibrary* library = nullptr;
        return library;
    }
    static sdk::PluginBuilder* createPlugin() { return new Builder(*pending()); }
};

inline void touchFile(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "";
}

// The process's QApplication, made on first use (offscreen in the tests).
void ensureQtApplication();

// What a program run by runUntilPrinted() came to.
struct ProgramRun {
    int status = -1;     // as waitpid gives it
    bool saw = false;    // the output held the awaited text
    std::string output;  // standard output and error
};

// Starts `command` (the program first, looked up on PATH) with `settings` added to this process's
// environment, its standard output and error on `output`; its process id, -1 when it could not start.
pid_t spawnWithOutput(std::vector<std::string> command, const std::map<std::string, std::string>& settings,
                      int& output);

// Runs `command` (the program first) with `settings` added to this process's environment, reads its
// output until it holds `awaited`, then ends it with SIGTERM as a logout would, and reads the rest.
// The program's own bound (such as --exit-after-ms) ends a run that never shows the text.
ProgramRun runUntilPrinted(std::vector<std::string> command, const std::map<std::string, std::string>& settings,
                           const std::string& awaited);

}  // namespace lumora::app::testing

#include "lumora/contract/file_logger.h"

namespace lumora::app::testing {

// Keys of the tests' own, never the build's.
inline sdk::KavoCryptKeys testKeys() {
    return sdk::KavoCryptKeys({"test", "-key", "-of-", "16ch"}, {"iv--", "of-six", "teench"});
}

// The plaintext of every line of a service log, in file order; an undecryptable line reads "?".
inline std::vector<std::string> readLog(const std::filesystem::path& file, const sdk::KavoCryptKeys& keys) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        lines.push_back(sdk::FileLogger::decryptRecord(keys, line).value_or("?"));
    }
    return lines;
}

}  // namespace lumora::app::testing

#include "lumora/testing/null_main_app_service.h"

namespace lumora::app::testing {

// A host that records the device reports it gets and does nothing else.
class StubHost final : public lumora::testing::NullMainAppService {
public:
    std::string dataFolder() const override { return "/stub/data"; }
    void notifyDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& added,
                             const std::vector<sdk::LumoraDevicePtr>&) override {
        for (const auto& device : added) reported.push_back(device->deviceName());
    }

    std::vector<std::string> reported;
};

}  // namespace lumora::app::testing

#include "lumora/app/plugin_manager.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"

namespace lumora::app::testing {

// Function plug-ins made in the test, in files named so that they list in the order given, and a
// plug-in manager that finds them through the fake loader. Its queue stands in for the main queue.
struct FakePluginSet {
    struct Entry {
        std::string name;
        std::int64_t precedence;
        std::vector<std::string> features;
    };

    platform::TemporaryFolder temp{"appcore-fakes"};
    FakeLoader loader;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::shared_ptr<PluginManager> manager;
    std::vector<std::shared_ptr<FakeFunctionPlugin>> plugins;

    // Adds the plug-ins and makes a new manager; plug-ins of an earlier call stay in the table.
    void prepareWithFeatures(const std::vector<Entry>& entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string file = "lib" + std::to_string(i) + entries[i].name + ".so";
            auto plugin = std::make_shared<FakeFunctionPlugin>(entries[i].name, entries[i].precedence);
            plugin->featureNames = entries[i].features;
            loader.libraries[file].functionPlugin = plugin;
            plugins.push_back(plugin);
            touchFile(temp.path() / "Plugins" / file);
        }
        std::filesystem::create_directories(temp.path() / "Plugins");
        std::filesystem::create_directories(temp.path() / "Frameworks");
        manager = std::make_shared<PluginManager>(
            logger, nullptr, std::make_shared<FixedDataManager>(temp.path()),
            PluginManagerEnvironment{temp.path() / "Frameworks", &loader, queue});
    }

    // Each plug-in offers one feature, its name followed by "1".
    void prepare(const std::vector<std::pair<std::string, std::int64_t>>& namesAndPrecedence) {
        std::vector<Entry> entries;
        for (const auto& [name, precedence] : namesAndPrecedence)
            entries.push_back({name, precedence, {name + "1"}});
        prepareWithFeatures(entries);
    }
};

}  // namespace lumora::app::testing

#include "lumora/app/lumora_center_app.h"
#include "lumora/platform/user_defaults.h"

namespace lumora::app::testing {

// What a test hands the application's object graph: its manual queues, key tap, defaults, notification
// centre, a recording logger and a data folder of its own.
struct AppTestParts {
    std::shared_ptr<platform::ManualQueue> queue;
    std::shared_ptr<platform::ManualQueue> brightnessQueue;
    MediaKeyEventTapManager* tap = nullptr;
    platform::UserDefaults* defaults = nullptr;
    LocalNotificationCenter* centre = nullptr;
    std::shared_ptr<RecordingLogger> logger;
    std::filesystem::path dataFolder;
};

// The graph over those parts with the plug-ins of `frameworks`, loaded when this returns unless they
// wait for loadPlugins() as the program's do.
inline std::unique_ptr<LumoraCenterApp> startApp(const AppTestParts& parts, std::filesystem::path frameworks,
                                                 bool pluginsAfterWindow = false) {
    LumoraCenterApp::Environment environment;
    environment.pluginsAfterWindow = pluginsAfterWindow;
    environment.plugins.frameworksFolder = std::move(frameworks);
    environment.plugins.mainQueue = parts.queue;
    environment.logger = parts.logger;
    environment.appDataManager =
        std::make_shared<AppDataManager>(parts.logger, parts.dataFolder, sdk::sharedFileLogger());
    environment.brightnessQueue = parts.brightnessQueue;
    environment.tapManager = parts.tap;
    environment.userDefaults = parts.defaults;
    environment.notificationCenter = parts.centre;
    environment.mainQueue = parts.queue;
    return std::make_unique<LumoraCenterApp>(std::move(environment));
}

// Runs `queue` until the device finders' first report has come through it (their scans answer from
// monitor queues of their own), or for at most 30 seconds (a bound for a fault, which a busy machine
// must not reach); at once when the app has no finder.
inline void runUntilTheFindersReported(platform::ManualQueue& queue, LumoraCenterApp& app) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    queue.runUntilIdle();
    while (!app.pluginManager()->deviceFinderPlugins().empty() && !app.devicesList()->hasFinderReport.get() &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        queue.runUntilIdle();
    }
}

}  // namespace lumora::app::testing
