// Loads the plug-in file as the host does: dlopen, createPlugin, then the two builds.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "lumora/contract/hid_manager.h"
#include "lumora/contract/plugin_builder.h"
#include "lumora/contract/product_settings.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_hid_service.h"
#include "lumora/testing/null_main_app_service.h"
#include "lumora/testing/recording_logger.h"

namespace lumora::calibration {
namespace {

// Checks the built plug-in through its exported entry point alone. loadEntry resolves the creating
// function and gives null when the file or the symbol is not found, which the tests assert before
// calling it. The first test compares builders, metadata and ownership of the logger. The second
// puts a hand-run main queue and a simulated HID service in place before the plug-in is built,
// relays HID events to it, and compares its features before a dial is attached, while it is there
// and after it has gone.
sdk::CreatePluginFunction loadEntry() {
    // Kept open for the process, as the host keeps its plug-ins.
    void* handle = dlopen(CHROMASET_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    // EXPECT_NE records the failure but does not leave the function, so dlsym still has to be kept
    // from a null handle.
    if (!handle) {
        return nullptr;
    }
    return reinterpret_cast<sdk::CreatePluginFunction>(dlsym(handle, sdk::kCreatePluginSymbol));
}

TEST(DialPluginFile, CreatePluginHandsOutBuildersOfOneFunctionPlugin) {
    const auto createPlugin = loadEntry();
    ASSERT_NE(createPlugin, nullptr);
    // The entry point returns a raw pointer, which the caller owns and has to delete.
    std::unique_ptr<sdk::PluginBuilder> first(createPlugin());
    std::unique_ptr<sdk::PluginBuilder> second(createPlugin());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());

    auto logger = std::make_shared<lumora::testing::RecordingLogger>();
    auto host = std::make_shared<lumora::testing::NullMainAppService>();
    EXPECT_EQ(first->buildDeviceFinderPlugin(logger, nullptr, host), nullptr);
    EXPECT_TRUE(logger->lines().empty());
    // This count has to be taken before the function build, since that plug-in does hold the
    // logger.
    EXPECT_EQ(logger.use_count(), 1) << "the finder build keeps nothing";

    const auto plugin = first->buildFunctionPlugin(logger, nullptr, host, nullptr);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->pluginMetadata().pluginName, "ChromasetPlugin");
    EXPECT_EQ(plugin->pluginMetadata().versionText, "1.0.1");
    EXPECT_EQ(plugin->precedence(), 500);
    EXPECT_EQ(plugin->bundle(), nullptr);
    EXPECT_EQ(plugin->logger(), logger);
    // The first plug-in is still alive here, so the second cannot reuse its address and the
    // comparison is sound.
    EXPECT_NE(first->buildFunctionPlugin(logger, nullptr, host, nullptr), plugin);
}

// Keeps the order of the features, so the comparisons below check their order as well.
std::vector<std::string> names(const std::vector<sdk::FeatureInfo>& features) {
    std::vector<std::string> found;
    for (const auto& feature : features) {
        found.push_back(feature.featureName);
    }
    return found;
}

// The null handle gives the device no channel; the monitors in these tests differ by name only.
sdk::LumoraDevicePtr monitorNamed(const std::string& name) {
    return std::make_shared<sdk::LumoraDevice>(name, "SN1", name, nullptr);
}

TEST(DialPluginFile, FeaturesFollowTheSimulatedDial) {
    auto main = std::make_shared<platform::ManualQueue>();
    platform::setMainQueue(main);
    auto hidService = std::make_shared<platform::SimulatedHIDService>(main);
    // Stops the test unless the simulated service became the shared one that HIDManager::shared()
    // uses below.
    ASSERT_TRUE(sdk::HIDManager::useSharedService(hidService));

    const auto createPlugin = loadEntry();
    ASSERT_NE(createPlugin, nullptr);
    std::unique_ptr<sdk::PluginBuilder> builder(createPlugin());
    auto logger = std::make_shared<lumora::testing::RecordingLogger>();
    auto host = std::make_shared<lumora::testing::NullMainAppService>();
    const auto plugin = builder->buildFunctionPlugin(logger, nullptr, host, nullptr);
    // The host's dispatch of HID events by plug-in name.
    sdk::HIDManagerAPI api(sdk::HIDManager::shared());
    // The callback holds the plug-in by reference, so the plug-in must outlive every delivery.
    api.registerHIDDeviceChangedCallback(
        [&plugin](sdk::HIDDeviceEvent type, const std::string& name, const sdk::LumoraHIDDevicePtr& device) {
            if (name == plugin->pluginMetadata().pluginName) {
                plugin->notifiedHIDDeviceChanged(type, device);
            }
        });

    EXPECT_TRUE(plugin->getFeatures(monitorNamed("JN27Q")).empty());
    main->runUntilIdle();

    platform::HIDDeviceInfo info;
    info.locationId = 7;
    info.vendorId = sdk::productSettings().usbVendorId;
    info.productId = 0x1CE0;
    info.product = "CD05";
    info.path = "sim/CD05";
    const auto dial = hidService->attach(info);
    // The answer is scripted before the queue runs, so it is ready when the plug-in hears of the
    // dial.
    dial->answerFeatureReport(0x0A, {0x0A, 0x00, 0x00, 0x00, 0x00});  // sideband open
    main->runUntilIdle();

    EXPECT_EQ(names(plugin->getFeatures(monitorNamed("JN27Q"))),
              std::vector<std::string>{"Chromaset Control"});
    // "Pro kr32u" and "KR32U" both get two features, so neither letter case nor a word in front
    // matters.
    EXPECT_EQ(names(plugin->getFeatures(monitorNamed("Pro kr32u"))),
              (std::vector<std::string>{"Color Calibration", "Chromaset Control"}));
    const auto features = plugin->getFeatures(monitorNamed("KR32U"));
    ASSERT_EQ(features.size(), 2u);
    EXPECT_EQ(features[0].identifier, 0);
    EXPECT_EQ(features[1].identifier, 1);
    EXPECT_EQ(features[0].pluginName, "ChromasetPlugin");
    EXPECT_EQ(features[0].featureType, sdk::FeatureType::view);
    EXPECT_FALSE(features[0].hyperlink);
    ASSERT_EQ(features[1].themedFeatureIconSet.size(), 3u);
    EXPECT_EQ(features[1].themedFeatureIconSet[1].iconSet->selectedIcon.get().name,
              "QOR_kavo_qnc_sidebar_icon_osd_control_s");
    // Without the host's bundle the icons come from the bundle packaged with the plug-in.
    const auto icons = features[1].themedFeatureIconSet[1].iconSet->selectedIcon.get().bundle;
    ASSERT_NE(icons, nullptr);
    EXPECT_TRUE(icons->pathForResource("Colors", "json"));

    // The detaching takes effect once the queue has run; both features then go, although the
    // monitor is the same.
    hidService->detach(dial);
    main->runUntilIdle();
    EXPECT_TRUE(plugin->getFeatures(monitorNamed("KR32U")).empty());
}

}  // namespace
}  // namespace lumora::calibration
