#pragma once

class QWidget;

namespace lumora::sdk {

class ThemeEnvironment;

// Installs the theme environment for a widget tree: the host does it on its root, a plug-in page on
// its own root with the environment the host handed it. The environment learns the tree's colour
// scheme from its palette, which a "system" appearance follows.
void withThemeEnvironment(QWidget& root, ThemeEnvironment& theme);

// The environment installed on `widget` or the nearest of its parents. A tree without one is a
// programming error: the program stops.
ThemeEnvironment& themeEnvironmentOf(const QWidget& widget);
// The same, null for a tree without one.
ThemeEnvironment* findThemeEnvironment(const QWidget& widget);

}  // namespace lumora::sdk
