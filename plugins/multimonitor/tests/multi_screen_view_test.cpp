#include "pages/multi_screen_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "page_test_support.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

TEST(MultiScreenViewTest, ApplyFollowsThePendingChange) {
    static int argc = 1;
    static char name[] = "multimonitor_page_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);

    testing::TessalyFixture fixture;
    auto controller = MultiScreenController::create(fixture.services());
    auto [device, monitor] =
        testing::simulatedDevice("NK27QG", "vcp(F3(01 02 03) F4(01 02 03))", {{0xF3, {2, 3}}});
    controller->setDevice(device);
    MultiScreenView view(controller, ThemeManager::Standard, nullptr, {});
    view.show();
    fixture.drain();
    view.refresh();
    EXPECT_EQ(view.size(), QSize(1040, 788));
    EXPECT_FALSE(view.applyButton()->isEnabled());
    view.model().select(MultiScreenMode::kvm);
    view.model().clickHotkeyKey(KVMHotkey::left);
    view.refresh();
    EXPECT_TRUE(view.applyButton()->isEnabled());
    view.applyButton()->click();
    EXPECT_FALSE(view.applyButton()->isEnabled());
    EXPECT_TRUE(testing::savePicture(view, "root_page.png"));
}

}  // namespace
}  // namespace lumora::multimonitor
