#pragma once

#include <memory>

#include "lumora/app/plugin_manager.h"

class QWidget;

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::app {

// The page of a feature, owned by the caller: the page of the plug-in the feature names (an empty
// area when it has none for the entry), or a text when no loaded plug-in has that name. GUI thread.
std::unique_ptr<QWidget> featureView(const PluginManager& plugins, const sdk::LumoraDevicePtr& device,
                                     const sdk::FeatureInfo& feature, sdk::ThemeEnvironment& themeProvider);

}  // namespace lumora::app
