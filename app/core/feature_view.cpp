// The page area of the main window: the only part of the manager that needs widgets.
#include <QLabel>
#include <QWidget>

#include "lumora/app/plugin_manager.h"

namespace lumora::app {

std::unique_ptr<QWidget> PluginManager::featureView(const sdk::LumoraDevicePtr& device,
                                                    const sdk::FeatureInfo& feature,
                                                    sdk::ThemeEnvironment& themeProvider) const {
    for (const auto& plugin : functionPlugins_) {
        if (plugin->pluginMetadata().pluginName == feature.pluginName) {
            std::unique_ptr<QWidget> page(
                plugin->getFeatureContent(device, feature.identifier, themeProvider));
            // A plug-in that has no page for the entry gets an empty area rather than a null view.
            return page ? std::move(page) : std::make_unique<QWidget>();
        }
    }
    return std::make_unique<QLabel>(QStringLiteral("Plugin not found"));
}

}  // namespace lumora::app
