#include "pages/multi_screen_view.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/theme_environment.h"
#include "page_test_support.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

TEST(MultiScreenViewTest, ApplyFollowsThePendingChange) {
    testing::ensureApplication();
    platform::MemoryUserDefaults defaults;
    sdk::ThemeEnvironment themes(defaults);

    testing::TessalyFixture fixture;
    auto controller = MultiScreenController::create(fixture.services());
    auto [device, monitor] =
        testing::simulatedDevice("NK27QG", "vcp(F3(01 02 03) F4(01 02 03))", {{0xF3, {2, 3}}});
    controller->setDevice(device);
    // The bundle as packaged: the plug-in hands the page the packaged one when the host passes none.
    MultiScreenView view(controller, ThemeManager::Standard,
                         std::make_shared<const sdk::Bundle>(TESSALY_RESOURCES), themes, {});
    view.show();
    fixture.drain();
    view.refresh();
    EXPECT_EQ(view.size(), QSize(1040, 788));
    EXPECT_FALSE(view.applyButton()->isEnabled());
    view.model().select(MultiScreenMode::kvm);
    view.model().clickHotkeyKey(KVMHotkey::left);
    fixture.drain();
    view.refresh();
    EXPECT_TRUE(view.applyButton()->isEnabled());
    view.applyButton()->click();
    fixture.drain();
    EXPECT_FALSE(view.applyButton()->isEnabled());
    const testing::Picture picture =
        testing::takePicture(view, "root_page.png", QColor("#F5F6F8"), testing::modePageRegion(view));
    EXPECT_TRUE(picture.saved);
    EXPECT_FALSE(picture.unpainted.has_value());
}

}  // namespace
}  // namespace lumora::multimonitor
