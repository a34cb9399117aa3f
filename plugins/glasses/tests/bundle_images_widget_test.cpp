// Over the build's packaged bundle: the images that the plug-in names outside its pages' own
// artwork lists are drawn into it, so no look falls back to a stand-in.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lumora/uikit/kit_qt.h"
#include "plugin_fixture.h"

namespace lumora::veyra {
namespace {

class VeyraBundleImagesTest : public ::testing::Test, public testing::PluginFixture {};

TEST_F(VeyraBundleImagesTest, TheSidebarIconsAndTheDeleteIconOfEveryLookAreInTheBundle) {
    const char* resources = std::getenv("LUMORA_VEYRA_RESOURCES");
    ASSERT_NE(resources, nullptr);
    services.ownBundle = sdk::Bundle::open(resources);
    ASSERT_NE(services.ownBundle, nullptr);
    const auto plugin = makePlugin();
    const auto features = plugin->getFeatures(glasses());
    ASSERT_EQ(features.size(), 6u);
    for (const auto& feature : features) {
        for (const auto& themed : feature.themedFeatureIconSet) {
            for (const sdk::ImageRef& icon :
                 {themed.iconSet->defaultIcon.get(), themed.iconSet->selectedIcon.get()}) {
                EXPECT_FALSE(sdk::loadKitImage(icon).isNull()) << icon.name;
            }
        }
    }
    // The custom layout editor's delete button, by look.
    for (const char* look : {"kavo", "velmor", "qor"}) {
        const sdk::ImageRef icon{std::string(look) + "/screen_layout_delete", services.ownBundle};
        EXPECT_FALSE(sdk::loadKitImage(icon).isNull()) << icon.name;
    }
}

}  // namespace
}  // namespace lumora::veyra
