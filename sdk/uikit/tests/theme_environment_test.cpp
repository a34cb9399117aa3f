/*
 * Checks the object that holds the selected look and appearance. It reads both from user defaults
 * when constructed, writes them back and notifies observers on a change, and resolves colour and
 * gradient roles through the table of the current look. The last tests attach it to a widget tree
 * and find it again from a descendant. Defaults and theme are declared before whatever uses them,
 * so they outlive it.
 */
#include "lumora/uikit/theme_environment.h"

#include <gtest/gtest.h>

#include "lumora/platform/user_defaults.h"

using namespace lumora::sdk;
using lumora::platform::MemoryUserDefaults;

TEST(ThemeEnvironment, StartsWithTheInitialLookAndAppearanceWhenNothingIsStored) {
    MemoryUserDefaults defaults;
    ThemeEnvironment theme(defaults);
    EXPECT_EQ(theme.currentTheme(), ThemeKey::standardTheme);
    EXPECT_EQ(theme.appearancePreference(), AppearancePreference::dark);
    EXPECT_EQ(theme.currentColorScheme(), std::nullopt);
}

TEST(ThemeEnvironment, ReadsStoredChoiceAndTreatsUndecodableDataAsAbsent) {
    struct Case {
        const char* themeData;
        const char* appearanceData;
        ThemeKey theme;
        AppearancePreference appearance;
    };
    // The look is stored as a JSON string, quotes included, and the appearance as an object whose
    // single key is the name. Text that is not JSON, JSON of another shape and unknown names end
    // the same way, in the initial standardTheme and dark.
    const Case cases[] = {
        {"\"qorTheme\"", "{\"light\":{}}", ThemeKey::qorTheme, AppearancePreference::light},
        {"\"velmorTheme\"", "{\"system\":{}}", ThemeKey::velmorTheme, AppearancePreference::system},
        {"qorTheme", "\"dark\"", ThemeKey::standardTheme,
         AppearancePreference::dark},  // not JSON of the form
        {"{\"key\":\"qorTheme\"}", "{\"sepia\":{}}", ThemeKey::standardTheme, AppearancePreference::dark},
        {"\"nightTheme\"", "{}", ThemeKey::standardTheme, AppearancePreference::dark},  // no such look
    };
    for (const Case& c : cases) {
        MemoryUserDefaults defaults;
        defaults.setString("theming.theme.key", c.themeData);
        defaults.setString("theming.preferredAppearance.key", c.appearanceData);
        // The stored values must be in place before this line, because the constructor reads them.
        ThemeEnvironment theme(defaults);
        EXPECT_EQ(theme.currentTheme(), c.theme) << c.themeData;
        EXPECT_EQ(theme.appearancePreference(), c.appearance) << c.appearanceData;
    }
}

TEST(ThemeEnvironment, SelectingPublishesAndStoresOnlyChanges) {
    MemoryUserDefaults defaults;
    ThemeEnvironment theme(defaults);
    int notices = 0;
    auto connection = theme.observe([&] { ++notices; });

    // Both calls select what is already current, so they must cause neither a notice nor a write.
    theme.selectTheme(ThemeKey::standardTheme);
    theme.selectAppearance(AppearancePreference::dark);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(defaults.writeCount(), 0u);

    theme.selectTheme(ThemeKey::velmorTheme);
    theme.selectAppearance(AppearancePreference::system);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(defaults.stringValue("theming.theme.key"), "\"velmorTheme\"");
    EXPECT_EQ(defaults.stringValue("theming.preferredAppearance.key"), "{\"system\":{}}");

    // A second environment over the same defaults plays the part of a restart and shows that the
    // written form can be read back.
    ThemeEnvironment restarted(defaults);
    EXPECT_EQ(restarted.currentTheme(), ThemeKey::velmorTheme);
    EXPECT_EQ(restarted.appearancePreference(), AppearancePreference::system);
}

TEST(ThemeEnvironment, ResolvesRolesInTheCurrentOrAGivenLook) {
    MemoryUserDefaults defaults;
    ThemeEnvironment theme(defaults);
    EXPECT_EQ(theme.themedColor(ColorAsset::brandPrimary), Color::rgb(0, 108, 225));
    // The look passed here applies to this call alone; the current look is still standardTheme.
    EXPECT_EQ(theme.themedColor(ColorAsset::brandPrimary, std::nullopt, ThemeKey::velmorTheme),
              Color::rgb(205, 172, 131));
    theme.selectTheme(ThemeKey::qorTheme);
    for (auto appearance :
         {AppearancePreference::system, AppearancePreference::light, AppearancePreference::dark}) {
        EXPECT_EQ(theme.themedColor(ColorAsset::brandPrimary, appearance), Color::rgb(255, 0, 0));
    }
    EXPECT_EQ(theme.themedGradient(GradientAsset::sidebarBaseBackground).colors.size(), 3u);
}

TEST(ThemeEnvironmentDeathTest, ResolvingInALookWithoutTableStops) {
    // This style runs the test again in a fresh process, so the lines before EXPECT_DEATH are
    // executed there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MemoryUserDefaults defaults;
    ThemeEnvironment theme(defaults);
    // Selecting an unknown key is accepted; the program stops only when a colour is resolved. A
    // stored unknown key, by contrast, is replaced by the initial look on reading.
    theme.selectTheme(ThemeKey("nightTheme"));
    EXPECT_DEATH(theme.themedColor(ColorAsset::brandPrimary), "You are accessing an undefined theme.");
}

#include <QWidget>

#include "lumora/uikit/theme_environment_qt.h"

TEST(ThemeEnvironmentQt, InstalledOnARootIsFoundFromItsChildren) {
    MemoryUserDefaults defaults;
    ThemeEnvironment theme(defaults);
    QWidget root;
    auto* child = new QWidget(&root);
    auto* grandchild = new QWidget(child);
    withThemeEnvironment(root, theme);
    // The addresses are compared, so the lookup has to return the installed object itself and not
    // a copy.
    EXPECT_EQ(&themeEnvironmentOf(*grandchild), &theme);
    // A fresh environment has no colour scheme; installing it on a widget is what supplies one.
    EXPECT_TRUE(theme.currentColorScheme().has_value());
}

TEST(ThemeEnvironmentQtDeathTest, ATreeWithoutOneStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QWidget lonely;
    EXPECT_DEATH(themeEnvironmentOf(lonely), "ThemeEnvironment");
}
