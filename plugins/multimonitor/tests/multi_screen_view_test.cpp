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
    MultiScreenView view(controller, ThemeManager::Standard, nullptr, themes, {});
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
    EXPECT_FALSE(view.applyButton()->isEnabled());
    EXPECT_TRUE(testing::savePicture(view, "root_page.png"));
}

}  // namespace
}  // namespace lumora::multimonitor
