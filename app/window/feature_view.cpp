/*
 * Builds the page for a plug-in's feature and keeps its colours in step with the current look.
 * featureView asks the plug-in for the page, attaches the theme environment and adds a follower,
 * which reapplies lookPalette whenever the theme reports a change. When no plug-in matches the
 * name, the result is a plain label without either.
 */
#include "lumora/app/feature_view.h"

#include <QLabel>
#include <QWidget>

#include "lumora/uikit/theme_environment.h"
#include "lumora/uikit/theme_environment_qt.h"

namespace lumora::app {

// Roles not set here keep their colours from base. Setting a role without a colour group covers
// the active, inactive and disabled states alike, so disabled text gets the same colour as enabled
// text.
QPalette lookPalette(const sdk::ThemeKey& look, QPalette base) {
    struct Colors {
        QColor text, field, button, highlight, placeholder;
    };
    // A look that is neither velmorTheme nor qorTheme gets the light colours.
    const Colors colors = look == sdk::ThemeKey::velmorTheme
                              ? Colors{QColor(235, 235, 235), QColor(24, 26, 32), QColor(36, 39, 48),
                                       QColor(205, 172, 131), QColor(128, 132, 144)}
                          : look == sdk::ThemeKey::qorTheme
                              ? Colors{Qt::white, QColor(20, 22, 30), QColor(40, 42, 52), QColor(0, 213, 255),
                                       QColor(128, 128, 128)}
                              : Colors{QColor(26, 26, 26), Qt::white, QColor(250, 250, 252),
                                       QColor(0, 108, 225), QColor(140, 140, 140)};
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText}) {
        base.setColor(role, colors.text);
    }
    base.setColor(QPalette::Base, colors.field);
    base.setColor(QPalette::AlternateBase, colors.button);
    base.setColor(QPalette::Button, colors.button);
    base.setColor(QPalette::Highlight, colors.highlight);
    base.setColor(QPalette::HighlightedText, look == sdk::ThemeKey::standardTheme ? Qt::white : Qt::black);
    base.setColor(QPalette::PlaceholderText, colors.placeholder);
    base.setColor(QPalette::ToolTipBase, colors.field);
    base.setColor(QPalette::ToolTipText, colors.text);
    return base;
}

namespace {

// Keeps a page's palette on the current look for as long as the page lives.
class LookPaletteFollower : public QObject {
public:
    // Being a child of the page, the follower is deleted with it, and connection_ goes too. The
    // callback refers to the theme as well, so the theme must outlive the page.
    LookPaletteFollower(QWidget& page, sdk::ThemeEnvironment& theme) : QObject(&page) {
        // Applied once here so that the page has the right colours before the first theme change.
        apply(page, theme);
        connection_ = theme.observe([&page, &theme] { apply(page, theme); });
    }

private:
    static void apply(QWidget& page, const sdk::ThemeEnvironment& theme) {
        // Starts from the page's own palette, so roles that lookPalette leaves alone survive each
        // change of look.
        page.setPalette(lookPalette(theme.currentTheme(), page.palette()));
    }

    sdk::Connection connection_;
};

}  // namespace

std::unique_ptr<QWidget> featureView(const PluginManager& plugins, const sdk::LumoraDevicePtr& device,
                                     const sdk::FeatureInfo& feature, sdk::ThemeEnvironment& themeProvider) {
    if (const auto plugin = plugins.functionPlugin(feature.pluginName)) {
        // The plug-in hands over a raw pointer, which the caller owns from here on.
        std::unique_ptr<QWidget> page(plugin->getFeatureContent(device, feature.identifier, themeProvider));
        // A plug-in that has no page for the entry gets an empty area rather than a null view.
        if (!page) {
            page = std::make_unique<QWidget>();
        }
        // The page and everything in it find the current look through the environment.
        sdk::withThemeEnvironment(*page, themeProvider);
        // Not a leak: the page owns the follower through Qt's parent link.
        new LookPaletteFollower(*page, themeProvider);
        return page;
    }
    return std::make_unique<QLabel>(QStringLiteral("Plugin not found"));
}

}  // namespace lumora::app
