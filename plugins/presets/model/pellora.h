#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lumora/contract/function_plugin.h"
#include "lumora/contract/plugin_metadata.h"
#include "lumora/platform/dispatch.h"

namespace lumora::presets {

// The images of the plug-in's sidebar entry, in every look.
std::vector<std::string> sidebarIconNames();

class MonitorWorkQueue;
class PelloraContext;

// The picture-presets plug-in as the host sees it: one sidebar feature per monitor (none for the
// glasses) and its page. The host calls every method on the main thread.
class Pellora : public sdk::IFunctionPlugin {
public:
    // Makes the page of a feature; the caller owns the widget.
    using PageFactory =
        std::function<QWidget*(Pellora& plugin, const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                               sdk::ThemeEnvironment& themeProvider)>;

    // Each monitor's DDC/CI work runs on a serial queue of its own, so two monitors' loads never wait
    // for each other; results come on the program's main queue. A monitor queue handed in serves
    // every monitor (tests hand in manual queues).
    Pellora(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
            sdk::BundlePtr bundle, PageFactory pageFactory = {},
            std::shared_ptr<platform::DispatchQueue> monitorQueue = nullptr,
            platform::DispatchQueue& mainQueue = platform::mainQueue());
    ~Pellora() override;

    const sdk::PluginMetadata& pluginMetadata() const override { return metadata_; }
    std::int64_t precedence() const override { return 10; }

    std::vector<sdk::FeatureInfo> getFeatures(const sdk::LumoraDevicePtr& device) override;
    // Regroups the monitors of one model (the colour-sync groups).
    void notifiedDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                               const std::vector<sdk::LumoraDevicePtr>& removedDevice) override;
    // Null when the plug-in was made without pages.
    QWidget* getFeatureContent(const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                               sdk::ThemeEnvironment& themeProvider) override;

    // The host's bundle when it handed one in, else the plug-in's packaged bundle (possibly none).
    sdk::BundlePtr resourceBundle() const;

    // The state the plug-in's pages share.
    const std::shared_ptr<PelloraContext>& context() const { return context_; }
    // The work queue of `device`'s monitor, made on first use and kept for the plug-in's life.
    MonitorWorkQueue& monitorWork(const sdk::LumoraDevicePtr& device);

private:
    sdk::PluginMetadata metadata_;
    PageFactory pageFactory_;
    std::shared_ptr<PelloraContext> context_;
    std::shared_ptr<platform::DispatchQueue> sharedMonitorQueue_;
    platform::DispatchQueue& mainQueue_;
    std::map<std::string, std::unique_ptr<MonitorWorkQueue>> monitorWork_;
};

}  // namespace lumora::presets
