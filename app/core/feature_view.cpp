// The page area of the main window: the only part of the manager that needs widgets.
#include <QLabel>
#include <QWidget>

#include "lumora/app/plugin_manager.h"
#include "lumora/uikit/theme_environment_qt.h"

namespace lumora::app {

std::unique_ptr<QWidget> PluginManager::featureView(const sdk::LumoraDevicePtr& device,
                                                    const sdk::FeatureInfo& feature,
                                                    sdk::ThemeEnvironment& themeProvider) const {
    for (const auto& plugin : functionPlugins_) {
        if (plugin->pluginMetadata().pluginName == feature.pluginName) {
            std::unique_ptr<QWidget> page(
                plugin->getFeatureContent(device, feature.identifier, themeProvider));
            // A plug-in that has no page for the entry gets an empty area rather than a null view.
            if (!page) {
                page = std::make_unique<QWidget>();
            }
            // The page and everything in it find the current look through the environment.
            sdk::withThemeEnvironment(*page, themeProvider);
            return page;
        }
    }
    return std::make_unique<QLabel>(QStringLiteral("Plugin not found"));
}

}  // namespace lumora::app
