/*
 * Checks how a look gets its icon set, how copied entries relate to their sets, and where images
 * and fixed texts come from. The icon set tests compare shared pointers, so they prove which set
 * object was chosen rather than one with equal contents. The image test looks names up first
 * without a bundle and then with one built in a temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "lumora/platform/paths.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"

using namespace lumora::sdk;

namespace {

std::shared_ptr<SidebarButtonIconSet> set(const char* name) {
    return std::make_shared<SidebarButtonIconSet>(ImageRef{name, nullptr},
                                                  ImageRef{std::string(name) + "_s", nullptr});
}

}  // namespace

TEST(IconSets, FirstExactMatchElseFallback) {
    const auto fallback = set("xmark");
    const auto velmor = set("velmor");
    const auto second = set("second");
    // Two entries share the velmor key, so the order of the list decides between them.
    const std::vector<ThemedIconSet> entries{{ThemeKey::velmorTheme, velmor},
                                             {ThemeKey::velmorTheme, second},
                                             {ThemeKey("QorTheme"), set("wrong case")}};
    EXPECT_EQ(iconSetForLook(entries, ThemeKey::velmorTheme, fallback), velmor);
    // Keys must match exactly, so the entry under "QorTheme" doesn't serve qorTheme and the
    // fallback is returned.
    EXPECT_EQ(iconSetForLook(entries, ThemeKey::qorTheme, fallback), fallback);
    EXPECT_EQ(iconSetForLook(entries, ThemeKey::standardTheme, fallback), fallback);
    EXPECT_EQ(iconSetForLook(std::vector<ThemedIconSet>{}, ThemeKey::velmorTheme, fallback), fallback);

    const ImageRef n{"qor/kavo_qnc_sidebar_icon_faq_n", nullptr};
    auto fixed = std::make_shared<SidebarFixedButtonIconSet>(
        n, ImageRef{"s", nullptr}, ImageRef{"p", nullptr}, ImageRef{"h", nullptr}, n);
    const std::vector<ThemedFixedIconSet> fixedEntries{{ThemeKey::qorTheme, fixed}};
    // The fallback here is an empty pointer, so a missed match would give null and fail the
    // comparison.
    EXPECT_EQ(iconSetForLook(fixedEntries, ThemeKey::qorTheme, std::shared_ptr<SidebarFixedButtonIconSet>()),
              fixed);
    EXPECT_EQ(fixed->disabledIcon.get(), n);  // made with its images, not a stand-in
}

TEST(IconSets, CopiesShareTheirSets) {
    std::vector<ThemedIconSet> a{{ThemeKey::qorTheme, set("one")}};
    const std::vector<ThemedIconSet> b = a;
    // Copying the vector copies the shared pointers, not the sets, so a change made through one
    // copy shows in the other.
    a[0].iconSet->defaultIcon.set(ImageRef{"two", nullptr});
    EXPECT_EQ(b[0].iconSet->defaultIcon.get().name, "two");
}

TEST(KitResources, ImagesComeFromTheGivenBundleOrTheSdkBundle) {
    // Every look's placeholder images are in the SDK's own bundle.
    for (const char* name : {"velmor/combobox_down_n", "velmor/combobox_checkmark", "qor/combobox_down_h",
                             "standard/combobox_up_n_modelTitle", "xmark", "questionmark"}) {
        EXPECT_TRUE(imagePath(ImageRef{name, nullptr})) << name;
        EXPECT_FALSE(loadKitImage(ImageRef{name, nullptr}).isNull()) << name;
    }
    lumora::platform::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "velmor");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // bundle opens. Its content is no real image, which is enough because only the path is looked
    // up.
    std::ofstream(folder.path() / "velmor" / "own.png") << "png";
    const auto bundle = Bundle::open(folder.path());
    EXPECT_TRUE(imagePath(ImageRef{"velmor/own", bundle}));
    // A given bundle is the only place searched.
    EXPECT_FALSE(imagePath(ImageRef{"velmor/combobox_down_n", bundle}));
}

TEST(KitResources, FixedTextsWithoutTranslationAreTheKeys) {
    EXPECT_EQ(kitText("Download Installer"), "Download Installer");
    EXPECT_EQ(kitText("Cancel"), "Cancel");
}
