/*
 * Runs a whole multi-screen page on a simulated monitor and checks what a user would see: whether
 * Apply can be pressed, what is painted, and what the KVM tab says. Both tests build a controller
 * from the fixture's services, give it the device, and only then make the view on it. Changes go
 * in through the view's model or a button, and the fixture is drained before widgets are looked
 * at, since the page's work need not be finished when the call returns.
 */
#include "pages/multi_screen_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "lumora/platform/desktop/desktop_choice.h"
#include "lumora/platform/desktop_capabilities.h"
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
    // Nothing is pending on a fresh page. Without this check, the enabled button below would prove
    // nothing.
    EXPECT_FALSE(view.applyButton()->isEnabled());
    view.model().select(MultiScreenMode::kvm);
    view.model().clickHotkeyKey(KVMHotkey::left);
    fixture.drain();
    view.refresh();
    EXPECT_TRUE(view.applyButton()->isEnabled());
    view.applyButton()->click();
    fixture.drain();
    // No refresh() comes between the click and this check, so the page has to notice by itself
    // that the change was applied.
    EXPECT_FALSE(view.applyButton()->isEnabled());
    const testing::Picture picture =
        testing::takePicture(view, "root_page.png", QColor("#F5F6F8"), testing::modePageRegion(view));
    EXPECT_TRUE(picture.saved);
    EXPECT_FALSE(picture.unpainted.has_value());
}

// findChildren searches the whole tree below the widget and also returns hidden labels, so a text
// found here is not proof that it is on screen.
std::vector<std::string> textsOf(const QWidget& widget) {
    std::vector<std::string> texts;
    for (const auto* label : widget.findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
    return texts;
}

// The desktop's portal answers after the page was made: the KVM tab is made again and says the desktop
// binds the hotkey, where it said before that no hotkey is available yet.
TEST(MultiScreenViewTest, TheKVMTabFollowsTheCapabilitiesTheDesktopGivesAfterThePageWasMade) {
    testing::ensureApplication();
    platform::MemoryUserDefaults defaults;
    sdk::ThemeEnvironment themes(defaults);
    testing::TessalyFixture fixture;
    ControllerServices services = fixture.services();
    // The flag is shared with the lambda, so flipping it later changes what the next call of the
    // service answers.
    auto answered = std::make_shared<bool>(false);
    services.desktopCapabilities = [answered] {
        platform::DesktopCapabilities desktop;
        desktop.watchesGlobalKeys = false;
        desktop.bindsGlobalShortcuts = *answered;
        desktop.addsDesktopShortcuts = false;
        if (!*answered) desktop.whyNoGlobalKeys = platform::kPortalNotAnsweredYet;
        return desktop;
    };
    auto controller = MultiScreenController::create(services);
    auto [device, monitor] = testing::simulatedDevice("NK27QG", "vcp(F3(01 02 03))", {{0xF3, {2, 3}}});
    controller->setDevice(device);
    MultiScreenView view(controller, ThemeManager::Standard,
                         std::make_shared<const sdk::Bundle>(TESSALY_RESOURCES), themes, {});
    view.model().select(MultiScreenMode::kvm);
    view.show();
    fixture.drain();
    const std::string pending =
        "A global hotkey is not available here (the desktop's portal has not answered yet): bind this command "
        "to a shortcut in the desktop's keyboard settings instead.";
    // Contains compares whole label texts, so the sentence must match to the letter, with the
    // reason in its brackets.
    EXPECT_THAT(textsOf(*view.kvmView()), ::testing::Contains(pending));

    // The process-wide capabilities are set back to the same value: the call serves only as the
    // signal, and the new answer comes from the controller's own service. The flag is flipped
    // first so that whoever reacts to the signal already reads the new answer.
    const auto before = platform::desktopCapabilities();
    *answered = true;
    platform::setDesktopCapabilities(before);
    QApplication::processEvents();
    fixture.drain();
    // kvmView() is asked again each time, because a pointer taken before the signal would still
    // mean the old tab.
    EXPECT_THAT(textsOf(*view.kvmView()), ::testing::Not(::testing::Contains(pending)));
    EXPECT_THAT(textsOf(*view.kvmView()),
                ::testing::Contains("The desktop binds the combination chosen below for this program once it is "
                                    "applied."));
    // The new tab must also have taken the old one's place in the page.
    EXPECT_EQ(view.modeArea(), view.kvmView());
}

}  // namespace
}  // namespace lumora::multimonitor
