/*
 * Ties a theme environment to a widget tree by keeping its address in a dynamic property of the
 * root widget. Widgets below find it by walking up their parents, either with a null result or
 * with a fatal error when there is none. The property holds a bare address and owns nothing, so
 * the environment must outlive every lookup made through that root.
 */
#include "lumora/uikit/theme_environment_qt.h"

#include <QVariant>
#include <QWidget>

#include "kit_fatal.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

namespace {

// The writer and the lookup share this name; if they differed, the walk up the parents would find
// nothing.
constexpr const char* kProperty = "lumora.themeEnvironment";

}  // namespace

void withThemeEnvironment(QWidget& root, ThemeEnvironment& theme) {
    // Set before the colour scheme, because setCurrentColorScheme may notify observers at once,
    // and one that looks the environment up from this root must already find it.
    root.setProperty(kProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&theme)));
    // Lightness runs from 0 to 255, so the window colour is split at the middle: #111112 gives 17
    // and counts as dark, white gives 255 and counts as light, and 128 itself is light. The
    // palette is read once per call; a later palette change is not followed from here.
    const bool dark = root.palette().color(QPalette::Window).lightness() < 128;
    theme.setCurrentColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
}

ThemeEnvironment* findThemeEnvironment(const QWidget& widget) {
    // The search starts at the widget itself and the nearest property wins, so a subtree with its
    // own environment hides the one further up.
    for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
        const QVariant value = w->property(kProperty);
        if (value.isValid()) {
            return reinterpret_cast<ThemeEnvironment*>(value.value<quintptr>());
        }
    }
    return nullptr;
}

ThemeEnvironment& themeEnvironmentOf(const QWidget& widget) {
    if (ThemeEnvironment* theme = findThemeEnvironment(widget)) {
        return *theme;
    }
    // kitFatalError ends in abort, so no path leaves this function without a reference. Callers
    // that can do without a theme use findThemeEnvironment instead.
    kitFatalError("No ThemeEnvironment found in the view's environment.");
}

}  // namespace lumora::sdk
