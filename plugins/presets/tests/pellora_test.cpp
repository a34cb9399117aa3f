/*
 * Checks what the Pellora plug-in tells its host without any monitor traffic: the feature offered
 * for a device, its icons, the builder's metadata, the product line table and the search for the
 * resource bundle. The devices have no channel, so each answer comes from the names alone. The
 * display name's first two characters pick the line and with it the feature name, while the device
 * name can rule the feature out. The bundle tests build real folders in a temporary directory,
 * because the search depends on which candidates exist.
 */
#include "model/pellora.h"

#include <gtest/gtest.h>

#include "lumora/contract/plugin_builder.h"
#include "lumora/testing/null_main_app_service.h"
#include "model/packaged_bundle.h"
#include "model/product_line_table.h"
#include "presets_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::sdk::LumoraDevice;
using lumora::sdk::ProductLine;
using lumora::sdk::ThemeKey;

namespace {

std::shared_ptr<LumoraDevice> device(const std::string& deviceName, const std::string& displayName) {
    return std::make_shared<LumoraDevice>(deviceName, "SN1", displayName, nullptr);
}

// Passing the bundle in lets a test keep its own pointer and check that the icons refer to that
// same object.
Pellora makePlugin(lumora::sdk::BundlePtr bundle = shippedBundle()) {
    return Pellora(nullptr, nullptr, nullptr, std::move(bundle));
}

TEST(PelloraTest, FeatureNamePerDisplayNamePrefix) {
    // The first two characters decide, case included: "NK27QG" gives Tavrin but "nh27" gives
    // Preset. Names that are too short, unknown or of another line, such as "KR32U", also fall
    // back to Preset and still get a feature.
    const std::pair<const char*, const char*> cases[] = {
        {"NH27", "Tavrin"},  {"NK27QG", "Tavrin"}, {"NW32", "Tavrin"}, {"JN27", "Lustrel"},
        {"JR", "Lustrel"},   {"JS24", "Lustrel"},  {"JT", "Lustrel"},  {"JW", "Lustrel"},
        {"JE", "Lustrel"},   {"JH", "Lustrel"},    {"KN", "Lustrel"},  {"QJ16", "Lustrel"},
        {"QK16", "Lustrel"}, {"KR32U", "Preset"},  {"QRW1", "Preset"}, {"nh27", "Preset"},
        {"N", "Preset"},     {"", "Preset"},       {"XY", "Preset"},
    };
    auto plugin = makePlugin();
    for (const auto& [displayName, feature] : cases) {
        const auto features = plugin.getFeatures(device("Monitor", displayName));
        ASSERT_EQ(features.size(), 1u) << displayName;
        EXPECT_EQ(features[0].featureName, feature) << displayName;
    }
    const auto withoutDevice = plugin.getFeatures(nullptr);
    ASSERT_EQ(withoutDevice.size(), 1u);
    EXPECT_EQ(withoutDevice[0].featureName, "Preset");
}

TEST(PelloraTest, GlassesGetNoFeatureOnlyByTheExactModelCode) {
    auto plugin = makePlugin();
    // The code is looked for in the device name, with case respected. "NK27" alone would earn a
    // Tavrin feature, yet "K7" in the device name removes it; "k7" does not.
    EXPECT_TRUE(plugin.getFeatures(device("Veyra K7 Pro", "NK27")).empty());
    EXPECT_TRUE(plugin.getFeatures(device("K7", "")).empty());
    EXPECT_EQ(plugin.getFeatures(device("Veyra k7", "NK27")).size(), 1u);
}

TEST(PelloraTest, EveryFeatureCarriesTheSameRecordAndIconSets) {
    const auto bundle = shippedBundle();
    auto plugin = makePlugin(bundle);
    const auto feature = plugin.getFeatures(device("Monitor", "JN27"))[0];
    EXPECT_EQ(feature.pluginName, "Pellora");
    EXPECT_EQ(feature.identifier, 0);
    EXPECT_EQ(feature.bundle, nullptr);
    EXPECT_EQ(feature.featureType, lumora::sdk::FeatureType::view);
    EXPECT_FALSE(feature.hyperlink);
    ASSERT_EQ(feature.themedFeatureIconSet.size(), 3u);
    // Sets are compared by index, so their order counts too. The QOR look uses one picture for
    // both states.
    const struct {
        const ThemeKey& theme;
        const char* defaultIcon;
        const char* selectedIcon;
    } expected[] = {
        {ThemeKey::velmorTheme, "Velmor_kavo_qnc_sidebar_icon_lustrel_n",
         "Velmor_kavo_qnc_sidebar_icon_lustrel_s"},
        {ThemeKey::qorTheme, "QOR_Tavrin", "QOR_Tavrin"},
        {ThemeKey::standardTheme, "STD_kavo_qnc_sidebar_icon_tavrin_n", "STD_kavo_qnc_sidebar_icon_tavrin_s"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& set = feature.themedFeatureIconSet[i];
        EXPECT_EQ(set.theme, expected[i].theme);
        EXPECT_EQ(set.iconSet->defaultIcon.get().name, expected[i].defaultIcon);
        EXPECT_EQ(set.iconSet->selectedIcon.get().name, expected[i].selectedIcon);
        EXPECT_EQ(set.iconSet->defaultIcon.get().bundle, bundle);  // the host's bundle is used as given
    }
}

TEST(PelloraTest, BuilderMetadataAndPrecedence) {
    lumora::sdk::FunctionPluginBuilderFor<Pellora> builder;
    auto host = std::make_shared<lumora::testing::NullMainAppService>();
    // The plug-in offers functions and finds no devices, so this half of the builder returns null.
    EXPECT_EQ(builder.buildDeviceFinderPlugin(nullptr, nullptr, host), nullptr);
    const auto plugin = builder.buildFunctionPlugin(nullptr, nullptr, host, nullptr);
    ASSERT_NE(plugin, nullptr);
    // A builder given no bundle leaves it null here instead of putting a packaged one in its
    // place.
    EXPECT_EQ(plugin->bundle(), nullptr);
    EXPECT_EQ(plugin->host(), host);
    EXPECT_EQ(plugin->precedence(), 10);
    EXPECT_EQ(plugin->pluginMetadata().pluginName, "Pellora");
    EXPECT_EQ(plugin->pluginMetadata().versionText, "1.0.1.1");
    EXPECT_EQ(plugin->pluginMetadata().version, 1);
    EXPECT_EQ(plugin->pluginMetadata().dependencySDKVersion, 1);
    EXPECT_EQ(plugin->pluginMetadata().updateMetadataPath, "");
}

TEST(PelloraTest, ProductLineTableReadsTwoCharactersExactly) {
    EXPECT_EQ(productLineForDisplayName("KR32U"), ProductLine::Velmor);
    // Two different results: an empty name is known and maps to NONE, while "QRW" and "nk" have no
    // entry and give an empty optional. productLineOrNone turns the latter into NONE as well.
    EXPECT_EQ(productLineForDisplayName(""), ProductLine::NONE);
    EXPECT_FALSE(productLineForDisplayName("QRW"));
    EXPECT_FALSE(productLineForDisplayName("nk"));
    EXPECT_EQ(productLineOrNone("zz"), ProductLine::NONE);
}

TEST(PackagedBundleTest, CandidatesAreTriedInOrderAndMissingFoldersSkipped) {
    TemporaryFolder folder;
    const auto app = folder.path() / "LumoraCenter.app";
    const auto resources = app / "Contents" / "Resources";
    const auto framework = app / "Contents" / "Frameworks" / "Pellora.framework";
    const auto candidates = packagedBundleCandidates(resources, framework);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], resources / "Pellora_Pellora.bundle");
    EXPECT_EQ(candidates[1], framework / "Resources");
    // The app folder is derived from the resources path by going up two levels, past Contents.
    EXPECT_EQ(candidates[2], app / "Pellora_Pellora.bundle");

    RecordingLogger logger;
    // Nothing has been created yet, so every candidate is skipped; the result is null and one
    // message is logged.
    EXPECT_EQ(resolvePackagedBundle(candidates, &logger), nullptr);
    EXPECT_EQ(logger.messages(),
              std::vector<std::string>{"[Pellora]unable to find bundle named Pellora_Pellora"});

    // Folders are created from the last candidate to the first, so each new one has to win over
    // those already there. The other order would pass even if later candidates were never tried.
    std::filesystem::create_directories(app / "Pellora_Pellora.bundle");
    EXPECT_EQ(resolvePackagedBundle(candidates, nullptr)->root(), candidates[2]);
    std::filesystem::create_directories(framework / "Resources");
    EXPECT_EQ(resolvePackagedBundle(candidates, nullptr)->root(), candidates[1]);
    std::filesystem::create_directories(resources / "Pellora_Pellora.bundle");
    EXPECT_EQ(resolvePackagedBundle(candidates, nullptr)->root(), candidates[0]);

    // Without a main resources path the first and last entries are empty but keep their places, so
    // the framework stays at index 1. All three folders exist by now, and the framework's is still
    // chosen because the empty entries are passed over.
    const auto withoutMain = packagedBundleCandidates({}, framework);
    EXPECT_TRUE(withoutMain[0].empty());
    EXPECT_TRUE(withoutMain[2].empty());
    EXPECT_EQ(resolvePackagedBundle(withoutMain, nullptr)->root(), candidates[1]);
}

}  // namespace
