// A device finder built as its own library: it reports one monitor while it is being built, as the
// monitor finder does with its first scan.
#include "lumora/contract/plugin_builder.h"

namespace {

using namespace lumora::sdk;

class TestDeviceFinder final : public IDeviceFinderPlugin {
public:
    const PluginMetadata& pluginMetadata() const override { return metadata_; }

private:
    PluginMetadata metadata_{"TestFinder", "1.0", 1, {}, 1, ""};
};

class Builder final : public PluginBuilder {
public:
    FunctionPluginPtr buildFunctionPlugin(LoggerPtr, EventCollectorPtr, MainAppServicePtr,
                                          BundlePtr) override {
        return nullptr;
    }
    DeviceFinderPluginPtr buildDeviceFinderPlugin(LoggerPtr logger, EventCollectorPtr eventCollector,
                                                  MainAppServicePtr host) override {
        auto finder = std::make_shared<TestDeviceFinder>();
        finder->setLogger(logger);
        finder->setEventCollector(std::move(eventCollector));
        finder->setHost(host);
        if (logger) {
            logger->logInformation("TestFinder scanning");
        }
        if (host) {
            auto monitor = std::make_shared<LumoraDevice>("KVO Test 27", "SN-0001", "Test Display", nullptr);
            monitor->setDeviceInformation({{"DisplayId", "7"}});
            host->notifyDeviceChanged({monitor}, {});
        }
        return finder;
    }
};

}  // namespace

LUMORA_EXPORT_PLUGIN(Builder)
