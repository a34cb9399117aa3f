#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <functional>
#include <string>

#include "lumora/contract/bundle.h"
#include "lumora/contract/observable.h"
#include "lumora/contract/theme_key.h"

class QWidget;

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::veyra {

// The three looks of the settings pages: the standard key first, then Velmor; every other key is Qor.
enum class SettingsLook { standard, velmor, qor };

SettingsLook settingsLook(const sdk::ThemeKey& key);
SettingsLook settingsLook(const sdk::ThemeEnvironment& theme);
// The image folder of a look: "kavo", "velmor" or "qor".
const char* lookFolder(SettingsLook look);

// An sRGB grey of the pages' colour tables: all three components `level` (0 to 255).
QColor greyColor(int level, double opacity = 1.0);

// The settings pages' canvas and card fills.
QColor pageBackgroundColor(SettingsLook look);
QColor cardFillColor(SettingsLook look);
// What the application's window paints under a page that paints no ground of its own (the Virtual
// Screen Setting page and its editors): the Standard grey, Velmor's black, and the lighter end of
// Qor's gradient, which shows through where no picture for it ships.
QColor windowGroundColor(SettingsLook look);

// The plug-in's own resources: `given` (the page context's), else the bundle found from the
// library's path.
sdk::BundlePtr pluginOwnBundle(const sdk::BundlePtr& given);

// An image of the bundle by name; a null image when it is missing, which leaves its place empty.
QImage bundleImage(const sdk::BundlePtr& bundle, const std::string& name);

// A text of the main application's bundle (the English text is key and fallback).
QString pageText(const std::string& key);

// Runs `apply` now and after each change of the theme environment, while the connection lives.
[[nodiscard]] sdk::Connection followTheme(sdk::ThemeEnvironment& theme, std::function<void()> apply);

// Sets a label-like widget's text colour.
void setTextColor(QWidget& widget, const QColor& color);

// What a text or mark meant to be `wanted` is drawn in over `ground`: `wanted` where it stands out by
// 3:1, else the look's readable text colour (textPrimaryColor, or white or black where even that
// does not stand out), so that a look's table colour never leaves a text unreadable.
QColor readableColor(const sdk::ThemeEnvironment& theme, const QColor& wanted, const QColor& ground);
// A secondary text (textSecondaryColor) over `ground`, drawn readable by the rule above.
void setSecondaryTextColor(QWidget& widget, const sdk::ThemeEnvironment& theme, const QColor& ground);

}  // namespace lumora::veyra
