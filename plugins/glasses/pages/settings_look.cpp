/*
 * Turns the current theme key into one of three looks and gives the settings pages their colours,
 * texts and images from it. The colour tables are plain functions of the look, so a page asks
 * again after each theme change, usually from the callback it hands to followTheme. Text colours
 * pass through readableColor, which checks them against the ground they are drawn on.
 */
#include "pages/settings_look.h"

#include <QPalette>
#include <QWidget>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"
#include "model/veyra_plugin.h"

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
            // Qor leaves the switch for the return below, which also gives a result for a value
            // outside the enum.
            break;
    }
    return "qor";
}

QColor greyColor(int level, double opacity) {
    // The divisor must stay floating point: level 51 gives 0.2, while an integer division would
    // give 0 for each level below 255.
    return QColor::fromRgbF(level / 255.0, level / 255.0, level / 255.0, opacity);
}

QColor pageBackgroundColor(SettingsLook look) {
    switch (look) {
        case SettingsLook::standard:
            return QColor(241, 243, 247);
        case SettingsLook::velmor:
            // Mostly transparent, so the ground beneath decides the result: over Velmor's black
            // window it comes out at about 10, 11, 14.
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

QColor windowGroundColor(SettingsLook look) {
    switch (look) {
        case SettingsLook::standard:
            return QColor(241, 243, 247);
        case SettingsLook::velmor:
            return Qt::black;
        case SettingsLook::qor:
            break;
    }
    return QColor(40, 12, 24);
}

sdk::BundlePtr pluginOwnBundle(const sdk::BundlePtr& given) { return given ? given : ownResourceBundle(); }

QImage bundleImage(const sdk::BundlePtr& bundle, const std::string& name) {
    return sdk::loadKitImage(sdk::ImageRef{name, bundle});
}

QString pageText(const std::string& key) { return QString::fromStdString(sdk::kitText(key)); }

sdk::Connection followTheme(sdk::ThemeEnvironment& theme, std::function<void()> apply) {
    // The first run must come before the move below, which leaves `apply` without a usable target.
    // Whatever `apply` captures has to live as long as the returned connection.
    apply();
    return theme.observe(std::move(apply));
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

namespace {

constexpr double kSettingsLookReadableContrast = 3.0;

}  // namespace

QColor readableColor(const sdk::ThemeEnvironment& theme, const QColor& wanted, const QColor& ground) {
    // A ratio needs opaque colours, so a translucent ground is first laid over black and the text
    // colour then over that. White at opacity 0.2 on black counts as grey 51, which falls short of
    // 3:1 although opaque white would pass.
    const QColor base = sdk::composited(ground, Qt::black);
    if (sdk::contrastRatio(sdk::composited(wanted, base), base) >= kSettingsLookReadableContrast) {
        return wanted;
    }
    const QColor primary = sdk::toQColor(theme.themedColor(sdk::ColorAsset::textPrimaryColor));
    if (sdk::contrastRatio(sdk::composited(primary, base), base) >= kSettingsLookReadableContrast) {
        return primary;
    }
    // Neither colour of the look stands out here, so the better of white and black is taken
    // without a further test.
    return sdk::moreContrasting(base, Qt::white, Qt::black);
}

void setSecondaryTextColor(QWidget& widget, const sdk::ThemeEnvironment& theme, const QColor& ground) {
    const QColor wanted = sdk::toQColor(theme.themedColor(sdk::ColorAsset::textSecondaryColor));
    setTextColor(widget, readableColor(theme, wanted, ground));
}

}  // namespace lumora::veyra
