#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "lumora/contract/function_plugin.h"
#include "lumora/contract/plugin_metadata.h"

namespace lumora::presets {

class PelloraContext;

// The picture-presets plug-in as the host sees it: one sidebar feature per monitor (none for the
// glasses) and its page. The host calls every method on the main thread.
class Pellora : public sdk::IFunctionPlugin {
public:
    // Makes the page of a feature; the caller owns the widget.
    using PageFactory =
        std::function<QWidget*(Pellora& plugin, const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                               sdk::ThemeEnvironment& themeProvider)>;

    Pellora(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
            sdk::BundlePtr bundle, PageFactory pageFactory = {});
    ~Pellora() override;

    const sdk::PluginMetadata& pluginMetadata() const override { return metadata_; }
    std::int64_t precedence() const override { return 10; }

    std::vector<sdk::FeatureInfo> getFeatures(const sdk::LumoraDevicePtr& device) override;
    // Null when the plug-in was made without pages.
    QWidget* getFeatureContent(const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                               sdk::ThemeEnvironment& themeProvider) override;

    // The host's bundle when it handed one in, else the plug-in's packaged bundle (possibly none).
    sdk::BundlePtr resourceBundle() const;

    // The state the plug-in's pages share.
    const std::shared_ptr<PelloraContext>& context() const { return context_; }

private:
    sdk::PluginMetadata metadata_;
    PageFactory pageFactory_;
    std::shared_ptr<PelloraContext> context_;
};

}  // namespace lumora::presets
