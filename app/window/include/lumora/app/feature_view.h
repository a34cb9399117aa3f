#pragma once

#include <QPalette>
#include <memory>

#include "lumora/app/plugin_manager.h"
#include "lumora/contract/theme_key.h"

class QWidget;

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::app {

// `base` with the text, field, button and selection colours of a look: light text in the two dark
// looks, dark text in the standard one. The window role is left alone, as the theme environment reads
// the colour scheme from it.
QPalette lookPalette(const sdk::ThemeKey& look, QPalette base);

// The page of a feature, owned by the caller, with the look's palette (kept as the look changes), so a
// plug-in's plain Qt widgets draw legible text: the page of the plug-in the feature names (an empty
// area when it has none for the entry), or a text when no loaded plug-in has that name. GUI thread.
std::unique_ptr<QWidget> featureView(const PluginManager& plugins, const sdk::LumoraDevicePtr& device,
                                     const sdk::FeatureInfo& feature, sdk::ThemeEnvironment& themeProvider);

}  // namespace lumora::app
