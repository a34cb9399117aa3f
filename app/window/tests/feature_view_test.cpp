/*
 * Checks how a feature's page is found and dressed: featureView asks the plug-in named by the
 * feature for a widget and returns it with the given theme attached. The fake plug-ins build their
 * pages through pageFactory, so a test can compare the very pointer or keep hold of a child label.
 * Qt needs its application object before a widget is made, which is why that call opens both
 * tests.
 */
#include "lumora/app/feature_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/theme_environment.h"
#include "lumora/uikit/theme_environment_qt.h"
#include "test_support.h"

using lumora::app::featureView;
using namespace lumora::app::testing;
using ::testing::ElementsAre;

namespace {

TEST(FeatureView, ThePageComesFromThePluginNamedByTheFeature) {
    ensureQtApplication();
    FakePluginSet fakes;
    auto& plugins = fakes.plugins;
    fakes.prepare({{"A", 1}, {"B", 2}});
    ASSERT_TRUE(fakes.manager->loadPlugins(std::make_shared<StubHost>()));
    const auto device = std::make_shared<lumora::sdk::LumoraDevice>("M27", "SN1", "Left", nullptr);
    // Filled in by the factory below, so it stays null, and differs from the view, if the plug-in
    // is not asked.
    QWidget* page = nullptr;
    plugins[1]->pageFactory = [&] { return page = new QWidget; };
    lumora::platform::MemoryUserDefaults defaults;
    lumora::sdk::ThemeEnvironment theme(defaults);

    const auto features = plugins[1]->getFeatures(device);
    auto view = featureView(*fakes.manager, device, features[0], theme);
    EXPECT_EQ(view.get(), page);
    EXPECT_EQ(&lumora::sdk::themeEnvironmentOf(*view), &theme);  // the page sees the host's look
    EXPECT_THAT(plugins[1]->requestedPages, ElementsAre(features[0].identifier));

    plugins[1]->pageFactory = nullptr;  // a plug-in without a page for it: an empty area
    EXPECT_TRUE(featureView(*fakes.manager, device, features[0], theme));

    // The plug-in name "Unloaded" is neither A nor B, so the result is a label with a message
    // instead of null, even with a null device.
    lumora::sdk::FeatureInfo stray("Stray", "Unloaded", lumora::sdk::FeatureType::view, std::nullopt, {}, 0,
                                   nullptr);
    auto missing = featureView(*fakes.manager, nullptr, stray, theme);
    auto* label = dynamic_cast<QLabel*>(missing.get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text().toStdString(), "Plugin not found");
}

TEST(FeatureView, APagesPlainWidgetsDrawLegibleTextInEveryLook) {
    ensureQtApplication();
    FakePluginSet fakes;
    fakes.prepare({{"A", 1}});
    ASSERT_TRUE(fakes.manager->loadPlugins(std::make_shared<StubHost>()));
    const auto device = std::make_shared<lumora::sdk::LumoraDevice>("M27", "SN1", "Left", nullptr);
    QLabel* text = nullptr;
    fakes.plugins[0]->pageFactory = [&] {
        auto* page = new QWidget;
        // The page is the label's parent and deletes it, so text is valid just as long as the view
        // lives.
        text = new QLabel("Plain text", page);
        return page;
    };
    lumora::platform::MemoryUserDefaults defaults;
    lumora::sdk::ThemeEnvironment theme(defaults);
    // Choosing the look before the page exists tests the colours it starts with; the later calls
    // test a page already made.
    theme.selectTheme(lumora::sdk::ThemeKey::velmorTheme);
    auto view = featureView(*fakes.manager, device, fakes.plugins[0]->getFeatures(device)[0], theme);
    ASSERT_TRUE(text);
    // Velmor and Qor draw on black: light text; the standard look on light grey: dark text.
    EXPECT_GT(text->palette().color(QPalette::WindowText).lightness(), 200);
    theme.selectTheme(lumora::sdk::ThemeKey::standardTheme);
    EXPECT_LT(text->palette().color(QPalette::WindowText).lightness(), 60) << "the palette follows the look";
    theme.selectTheme(lumora::sdk::ThemeKey::qorTheme);
    EXPECT_GT(text->palette().color(QPalette::Text).lightness(), 200);
    EXPECT_LT(text->palette().color(QPalette::Base).lightness(), 60) << "fields are dark too";
}

}  // namespace
