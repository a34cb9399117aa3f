/*
 * Loads the built plug-in library, creates the plug-in through its exported builder and asks for
 * the feature page twice, expecting two separate widgets of full size with their buttons. The
 * QApplication must exist before any widget is built.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QWidget>
#include <memory>

#include "lumora/contract/plugin_builder.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/theme_environment.h"
#include "page_test_support.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

TEST(TessalyFeatureContent, EveryCallBuildsANewRootPageThatTheHostOwns) {
    testing::ensureApplication();
    // RTLD_NOW binds all symbols at load, so an unresolved one fails here and not in a later call.
    void* library = dlopen(TESSALY_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);  // kept open, as the host does
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<sdk::CreatePluginFunction>(dlsym(library, sdk::kCreatePluginSymbol));
    ASSERT_NE(create, nullptr);
    std::unique_ptr<sdk::PluginBuilder> builder(create());
    testing::TessalyFixture fixture;
    auto plugin = builder->buildFunctionPlugin(fixture.logger, nullptr, fixture.host, nullptr);
    ASSERT_NE(plugin, nullptr);
    auto device = testing::deviceWithoutHandle("NK27QG");
    plugin->getFeatures(device);

    platform::MemoryUserDefaults defaults;
    sdk::ThemeEnvironment themes(defaults);
    themes.selectTheme(sdk::ThemeKey::qorTheme);
    // The test takes the host's part and owns both pages. Declared after the plug-in and the
    // themes, they are destroyed before them. Identifiers 0 and 7 must each yield a page.
    std::unique_ptr<QWidget> first(plugin->getFeatureContent(device, 0, themes));
    std::unique_ptr<QWidget> second(plugin->getFeatureContent(device, 7, themes));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->size(), QSize(1040, 788));
    // Three mode tabs (the monitor's flags decide which show), Apply and the pages' controls.
    EXPECT_GE(first->findChildren<QAbstractButton*>().size(), 4);
}

}  // namespace
}  // namespace lumora::multimonitor
