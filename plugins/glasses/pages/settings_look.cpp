#include "pages/settings_look.h"

#include <QPalette>
#include <QWidget>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::veyra {

SettingsLook settingsLook(const sdk::ThemeKey& key) {
    if (key == sdk::ThemeKey::standardTheme) {
        return SettingsLook::standard;
    }
    if (key == sdk::ThemeKey::velmorTheme) {
        return SettingsLook::velmor;
    }
    return SettingsLook::qor;
}

SettingsLook settingsLook(const sdk::ThemeEnvironment& theme) { return settingsLook(theme.currentTheme()); }

const char* lookFolder(SettingsLook look) {
    switch (look) {
        case SettingsLook::standard:
            return "kavo";
        case SettingsLook::velmor:
            return "velmor";
        case SettingsLook::qor:
            break;
    }
    return "qor";
}

QColor greyColor(int level, double opacity) {
    return QColor::fromRgbF(level / 255.0, level / 255.0, level / 255.0, opacity);
}

QColor pageBackgroundColor(SettingsLook look) {
    switch (look) {
        case SettingsLook::standard:
            return QColor(241, 243, 247);
        case SettingsLook::velmor:
            return QColor::fromRgbF(51 / 255.0, 56 / 255.0, 69 / 255.0, 0.2);
        case SettingsLook::qor:
            break;
    }
    return Qt::black;
}

QColor cardFillColor(SettingsLook look) {
    switch (look) {
        case SettingsLook::standard:
            return Qt::white;
        case SettingsLook::velmor:
            return QColor::fromRgbF(51 / 255.0, 56 / 255.0, 69 / 255.0, 0.2);
        case SettingsLook::qor:
            break;
    }
    return Qt::black;
}

QImage bundleImage(const sdk::BundlePtr& bundle, const std::string& name) {
    return sdk::loadKitImage(sdk::ImageRef{name, bundle});
}

QString pageText(const std::string& key) { return QString::fromStdString(sdk::kitText(key)); }

sdk::Connection followTheme(sdk::ThemeEnvironment& theme, std::function<void()> apply) {
    apply();
    return theme.observe(std::move(apply));
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

}  // namespace lumora::veyra
