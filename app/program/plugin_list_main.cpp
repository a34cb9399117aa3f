// lumora-plugin-list: loads the plug-ins the application would load (the data folder's "Plugins",
// then the frameworks folder) and prints each one and the features it offers for the first monitor
// the device finders reported, or for a stand-in monitor. For checking a plug-in before shipping it.
//   LUMORA_DATA_DIR=/path/to/data lumora-plugin-list [--frameworks FOLDER]
// Without --frameworks it takes the frameworks folder of the application folder it runs in, or, run
// from the build's tools/ folder, that of the built application folder beside it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "lumora/app/app_data_manager.h"
#include "lumora/app/console_event_collector.h"
#include "lumora/app/host_service.h"
#include "lumora/app/plugin_manager.h"
#include "lumora/platform/sim/manual_queue.h"

namespace {

using lumora::sdk::LoggerLevel;

// Lines on standard error, so that a plug-in's own messages show next to the listing.
class StderrLogger final : public lumora::sdk::ILogger {
public:
    LoggerLevel miniumLogLevel() const override { return LoggerLevel::Trace; }
    void setMiniumLogLevel(LoggerLevel) override {}
    void log(LoggerLevel level, const std::string& message) override {
        static constexpr const char* kNames[] = {"error", "warning", "info", "debug", "trace"};
        std::fprintf(stderr, "[%s] %s\n", kNames[static_cast<int>(level)], message.c_str());
    }
    void log(LoggerLevel level, const std::string& tag, const std::string& message) override {
        log(level, tag + ": " + message);
    }
    bool initLogFile(const std::string&) override { return true; }
};

constexpr const char* kUsage = "usage: lumora-plugin-list [--frameworks FOLDER]\n";

// The application folder's frameworks when this program runs inside one, else the built application
// folder's beside the build's tools/ folder.
std::filesystem::path defaultFrameworks() {
    std::filesystem::path inside = lumora::app::PluginManager::defaultFrameworksFolder();
    std::error_code error;
    if (std::filesystem::is_directory(inside, error)) {
        return inside;
    }
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto built =
        executable.parent_path().parent_path() / "LumoraCenter.app" / "Contents" / "Frameworks";
    return std::filesystem::is_directory(built, error) ? built : inside;
}

}  // namespace

int main(int argc, char** argv) {
    lumora::app::PluginManagerEnvironment environment;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--frameworks") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lumora-plugin-list: --frameworks needs a folder\n%s", kUsage);
                return 2;
            }
            environment.frameworksFolder = argv[++i];
        } else {
            std::fprintf(stderr, "lumora-plugin-list: unknown argument \"%s\"\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (environment.frameworksFolder.empty()) {
        environment.frameworksFolder = defaultFrameworks();
    }

    auto queue = std::make_shared<lumora::platform::ManualQueue>();
    lumora::platform::setMainQueue(queue);
    environment.mainQueue = queue;

    auto logger = std::make_shared<StderrLogger>();
    auto dataManager = std::make_shared<lumora::app::AppDataManager>(logger);
    (void)dataManager->createFolders();
    auto pluginManager = std::make_shared<lumora::app::PluginManager>(
        logger, std::make_shared<lumora::app::ConsoleEventCollector>(), dataManager, environment);
    lumora::app::HostServiceParts parts;
    parts.dataFolder = dataManager->dataFolder();
    parts.logger = logger;
    parts.pluginManager = pluginManager;
    parts.mainQueue = queue;
    auto host = lumora::app::HostService::create(parts);

    const bool loaded = pluginManager->loadPlugins(host);
    queue->runUntilIdle();

    for (const auto& finder : pluginManager->deviceFinderPlugins()) {
        std::printf("device finder %s\n", finder->pluginMetadata().pluginName.c_str());
    }
    for (const auto& plugin : pluginManager->functionPlugins()) {
        std::printf("function plug-in %s (precedence %lld)\n", plugin->pluginMetadata().pluginName.c_str(),
                    static_cast<long long>(plugin->precedence()));
    }
    const auto& devices = host->parts().devicesList->deviceList.get();
    auto device = devices.empty() ? std::make_shared<lumora::sdk::LumoraDevice>("Stand-in Monitor", "0",
                                                                                "Stand-in Display", nullptr)
                                  : devices.front();
    std::printf("monitor %s\n", device->displayName().c_str());
    pluginManager->setCurrentDevice(device, {});
    queue->runUntilIdle();
    for (const auto& row : pluginManager->featureTable.get()) {
        for (const auto& feature : row.features) {
            std::printf("feature %s: %s\n", row.plugin.pluginName.c_str(), feature.featureName.c_str());
        }
    }
    return loaded ? 0 : 1;
}
