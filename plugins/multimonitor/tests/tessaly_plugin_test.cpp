/*
 * Tests the plug-in from the outside in. The first test loads the built library and goes through
 * its exported factory, as a host would; the next two build Tessaly directly on the fixture's
 * services, so that drain can run what getFeatures and a key press set off. The last one checks
 * where the packaged resources are looked for and what happens when they are absent.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "lumora/contract/plugin_builder.h"
#include "shell/packaged_bundle.h"
#include "shell/tessaly.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

std::vector<std::string> featureNames(const std::vector<sdk::FeatureInfo>& features) {
    std::vector<std::string> names;
    for (const auto& feature : features) names.push_back(feature.featureName);
    return names;
}

TEST(TessalyPluginFile, BuildsOneFunctionPluginWithOneFeature) {
    // Kept open: plug-in libraries stay loaded for the life of the process.
    void* library = dlopen(LUMORA_TESSALY_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<sdk::CreatePluginFunction>(dlsym(library, sdk::kCreatePluginSymbol));
    ASSERT_NE(create, nullptr);
    // The factory returns a bare pointer, which the test takes ownership of.
    std::unique_ptr<sdk::PluginBuilder> builder(create());
    testing::TessalyFixture fixture;
    EXPECT_EQ(builder->buildDeviceFinderPlugin(fixture.logger, nullptr, fixture.host), nullptr);
    auto plugin = builder->buildFunctionPlugin(fixture.logger, nullptr, fixture.host, nullptr);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->pluginMetadata().pluginName, "Tessaly");
    EXPECT_EQ(plugin->pluginMetadata().versionText, "1.1.3");
    EXPECT_EQ(plugin->pluginMetadata().updateMetadataPath, "");
    EXPECT_EQ(plugin->precedence(), 100);
    auto [device, monitor] = testing::simulatedDevice("NK27QG", "vcp(F4(01))", {});
    // The feature is listed in the same way with and without a channel to the monitor.
    for (const auto& d : {device, testing::deviceWithoutHandle("NK27QG")}) {
        const auto features = plugin->getFeatures(d);
        EXPECT_EQ(featureNames(features), std::vector<std::string>{"MultiScreen"});
        EXPECT_EQ(features.front().pluginName, "Tessaly");
        EXPECT_EQ(features.front().bundle, nullptr);
    }
    EXPECT_EQ(monitor->statistics().writes, 0) << "listing the feature reads nothing from the monitor";
}

TEST(TessalyPlugin, FeaturesHandTheMonitorOverAndCarryThreeIconPairs) {
    testing::TessalyFixture fixture;
    auto bundle = std::make_shared<const sdk::Bundle>(fixture.folder.path());
    Tessaly plugin(fixture.logger, nullptr, fixture.host, bundle, fixture.services(), {});
    const auto device = testing::deviceWithoutHandle("NK27QG");
    // Asked twice on purpose: each call hands the monitor over and loads the configuration. No
    // file was written, so the message about the default configuration is expected exactly twice.
    plugin.getFeatures(device);
    fixture.drain();
    const auto features = plugin.getFeatures(device);
    fixture.drain();
    EXPECT_EQ(plugin.controller()->device(), device);
    const auto lines = fixture.logger->messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "[Tessaly] loadUserConfig: Not found config file, use default config"),
              2);
    ASSERT_EQ(features.size(), 1u);
    // The order of the themes is part of the check: velmor, qor, then standard.
    const auto& icons = features.front().themedFeatureIconSet;
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_EQ(icons[0].theme, sdk::ThemeKey::velmorTheme);
    EXPECT_EQ(icons[1].theme, sdk::ThemeKey::qorTheme);
    EXPECT_EQ(icons[2].theme, sdk::ThemeKey::standardTheme);
    EXPECT_EQ(icons[1].iconSet->defaultIcon.get().name, "QOR_kavo_qnc_sidebar_icon_multi_screen_n");
    EXPECT_EQ(icons[2].iconSet->selectedIcon.get().name, "STD_kavo_qnc_sidebar_icon_multi_screen_s");
    EXPECT_EQ(icons[0].iconSet->defaultIcon.get().bundle, bundle);
    EXPECT_EQ(features.front().bundle, nullptr);
    EXPECT_EQ(features.front().identifier, 0);
    EXPECT_EQ(features.front().featureType, sdk::FeatureType::view);
}

TEST(TessalyPlugin, HotkeysReachTheKVMController) {
    testing::TessalyFixture fixture;
    Tessaly plugin(fixture.logger, nullptr, fixture.host, nullptr, fixture.services(), {});
    // The manager reports a hotkey with the name of its owner, so only those registered under this
    // plug-in's name are passed on.
    fixture.hotkeyManager->setOnHotkeyTriggered([&plugin](const std::string& name, const sdk::Uuid& id) {
        if (name == plugin.pluginMetadata().pluginName) plugin.notifiedHotkeyTriggered(id);
    });
    auto [device, monitor] = testing::simulatedDevice("NK27QG", "vcp(F3(02 03))", {{0xF3, {2, 3}}});
    // Has to be written before getFeatures, whose load picks the hotkey up from it.
    fixture.writeConfig(
        R"({"multi_frame":{"enable":false,"selected_items":[]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":false,"hotkey":10}})");
    plugin.notifiedDeviceChanged({device}, {});
    plugin.getFeatures(device);
    fixture.drain();  // the file's hotkey, read on the configuration queue
    // The press travels through the fixture's queues, so the monitor changes only in the drain
    // that follows. 0xF3 then moves from 2 to 3, the other value its capabilities list.
    fixture.keys->inject({platform::KeyEventType::keyDown, 123, platform::key_flags::option});
    fixture.drain();
    EXPECT_EQ(monitor->vcp(0xF3)->current, 3);
}

TEST(TessalyPackagedBundle, CandidatesInOrderAndAMissingBundleIsLogged) {
    // The expected order is the resources folder, the framework's own Resources, then the
    // program's folder.
    EXPECT_EQ(packagedBundleCandidates("/app/Contents/Resources",
                                       "/app/Contents/Frameworks/Tessaly.framework", "/app"),
              (std::vector<std::filesystem::path>{"/app/Contents/Resources/Tessaly_Tessaly.bundle",
                                                  "/app/Contents/Frameworks/Tessaly.framework/Resources",
                                                  "/app/Tessaly_Tessaly.bundle"}));
    // An empty folder keeps its place as an empty path, without the bundle name added, so the list
    // still has three entries.
    EXPECT_EQ(packagedBundleCandidates({}, "/lib", {}),
              (std::vector<std::filesystem::path>{{}, "/lib/Resources", {}}));
    auto logger = std::make_shared<sdk::testing::RecordingLogger>();
    const auto given = std::make_shared<const sdk::Bundle>("/given");
    // A bundle that is handed in is returned as it is, with no search logged.
    EXPECT_EQ(chooseResourceBundle(given, logger), given);
    EXPECT_TRUE(logger->lines().empty());
    // The test program has no packaged bundle of the plug-in: logged, and the plug-in goes on.
    if (!packagedBundle()) {
        EXPECT_EQ(chooseResourceBundle(nullptr, logger), nullptr);
        EXPECT_TRUE(logger->contains("[Tessaly] unable to find bundle named Tessaly_Tessaly"));
    }
}

}  // namespace
}  // namespace lumora::multimonitor
