#include "lumora/app/feature_view.h"

#include <QLabel>
#include <QWidget>

#include "lumora/uikit/theme_environment_qt.h"

namespace lumora::app {

std::unique_ptr<QWidget> featureView(const PluginManager& plugins, const sdk::LumoraDevicePtr& device,
                                     const sdk::FeatureInfo& feature, sdk::ThemeEnvironment& themeProvider) {
    if (const auto plugin = plugins.functionPlugin(feature.pluginName)) {
        std::unique_ptr<QWidget> page(plugin->getFeatureContent(device, feature.identifier, themeProvider));
        // A plug-in that has no page for the entry gets an empty area rather than a null view.
        if (!page) {
            page = std::make_unique<QWidget>();
        }
        // The page and everything in it find the current look through the environment.
        sdk::withThemeEnvironment(*page, themeProvider);
        return page;
    }
    return std::make_unique<QLabel>(QStringLiteral("Plugin not found"));
}

}  // namespace lumora::app
