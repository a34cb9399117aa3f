// A function plug-in built as its own library, as a plug-in author would: one feature per device,
// its resource bundle in the feature, and the host's data folder as the feature's link.
#include "lumora/contract/plugin_builder.h"

namespace {

using namespace lumora::sdk;

class TestFunctionPlugin final : public IFunctionPlugin {
public:
    const PluginMetadata& pluginMetadata() const override { return metadata_; }
    std::int64_t precedence() const override { return 20; }

    std::vector<FeatureInfo> getFeatures(const LumoraDevicePtr& device) override {
        const MainAppServicePtr host = this->host();
        return {FeatureInfo("Test Feature", metadata_.pluginName, FeatureType::view,
                            host ? std::optional<std::string>(host->dataFolder()) : std::nullopt, {},
                            device ? static_cast<std::int64_t>(device->deviceName().size()) : 0, bundle())};
    }
    QWidget* getFeatureContent(const LumoraDevicePtr&, std::int64_t, ThemeEnvironment&) override {
        return nullptr;
    }

    void notifiedDeviceChanged(const std::vector<LumoraDevicePtr>& added,
                               const std::vector<LumoraDevicePtr>& removed) override {
        seen_.push_back(std::to_string(added.size()) + "+" + std::to_string(removed.size()));
    }

private:
    PluginMetadata metadata_{"TestFunction", "1.0", 1, {}, 1, ""};
    std::vector<std::string> seen_;  // heap memory owned by the plug-in, touched after loading
};

class Builder final : public PluginBuilder {
public:
    FunctionPluginPtr buildFunctionPlugin(LoggerPtr logger, EventCollectorPtr eventCollector,
                                          MainAppServicePtr host, BundlePtr bundle) override {
        auto plugin = std::make_shared<TestFunctionPlugin>();
        plugin->setLogger(std::move(logger));
        plugin->setEventCollector(std::move(eventCollector));
        plugin->setHost(host);
        plugin->setBundle(std::move(bundle));
        return plugin;
    }
    DeviceFinderPluginPtr buildDeviceFinderPlugin(LoggerPtr, EventCollectorPtr, MainAppServicePtr) override {
        return nullptr;
    }
};

}  // namespace

LUMORA_EXPORT_PLUGIN(Builder)
