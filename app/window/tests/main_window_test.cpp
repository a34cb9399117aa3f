#include "lumora/app/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include "lumora/app/main_app_view_notification.h"
#include "lumora/app/settings_page.h"
#include "lumora/app/sidebar_button_look.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/kit_button.h"
#include "window_support.h"

using namespace lumora::app;
using namespace lumora::app::testing;
using lumora::sdk::ButtonConfiguration;
using lumora::sdk::ColorAsset;

namespace {

TEST(SidebarButtonLook, StatesInTheirOrder) {
    struct Case {
        ButtonConfiguration configuration;
        bool selected;
        bool selectedIcon;
        ColorAsset foreground;
    } cases[] = {
        {{false, true, true}, true, true, ColorAsset::sidebarForegroundColorSelected},
        {{true, true, true}, false, true, ColorAsset::sidebarForegroundColorPressed},
        {{false, true, true}, false, true, ColorAsset::sidebarForegroundColorHovered},
        {{false, true, false}, false, false, ColorAsset::sidebarForegroundColorDefault},
        {{false, false, false}, false, false, ColorAsset::sidebarForegroundColorDisabled},
        {{false, false, true}, false, true, ColorAsset::sidebarForegroundColorDisabled},
    };
    for (const Case& c : cases) {
        const SidebarItemLook look = sidebarItemLook(c.configuration, c.selected);
        EXPECT_EQ(look.selectedIcon, c.selectedIcon);
        EXPECT_EQ(look.foreground, c.foreground);
    }
    const lumora::sdk::SidebarFixedButtonIconSet icons({"n", nullptr}, {"s", nullptr}, {"p", nullptr},
                                                       {"h", nullptr}, {"d", nullptr});
    EXPECT_EQ(sidebarFixedLook({false, false, false}, true, icons).icon.name, "d")
        << "disabled wins over selected";
    EXPECT_EQ(sidebarFixedLook({true, true, true}, false, icons).icon.name, "p");
}

class MainWindowView : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override {
        ensureQtApplication();
        loadPlugins({{"Presets", {"Picture", "Colour"}}});
        devices->deviceList.set({monitor("NK27QG", "A1"), monitor("KR32U", "B2")});
    }
};

TEST_F(MainWindowView, ShowsBothMonitorsTheFeaturesAndTheOverlay) {
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    EXPECT_EQ(window.size(), QSize(1280, 788));
    auto* dropdown = static_cast<lumora::sdk::DropdownView*>(window.deviceDropdown());
    ASSERT_EQ(dropdown->model().optionCount(), 2u);
    EXPECT_EQ(dropdown->model().headText(), "NK27QG");
    EXPECT_EQ(theme.currentTheme(), lumora::sdk::ThemeKey::qorTheme);
    EXPECT_EQ(window.model().currentPage(), WindowPage::feature);

    center.post(
        kMainAppViewNotification,
        {{kMainAppViewNotificationTypeKey, MainAppViewNotificationType::busyView}, {kVisibleKey, true}});
    queue->runUntilIdle();
    EXPECT_TRUE(window.busyOverlay()->isVisible());

    const QString file = QString::fromStdString((temp.path() / "window.png").string());
    ASSERT_TRUE(saveWindowScreenshot(window, file));
    EXPECT_EQ(QImage(file).size(), QSize(1280, 788));
}

TEST_F(MainWindowView, WithoutMonitorsTheSettingsPageShows) {
    devices->deviceList.set({});
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    EXPECT_NE(dynamic_cast<SettingsPage*>(window.page()), nullptr);
    EXPECT_FALSE(window.deviceDropdown()->isEnabled());
    std::vector<std::string> heads;
    for (QWidget* child : window.page()->findChildren<QWidget*>())  // the kit's views carry no meta object
        if (auto* dropdown = dynamic_cast<lumora::sdk::DropdownView*>(child))
            heads.push_back(dropdown->head()->text().toStdString());
    EXPECT_THAT(heads,
                ::testing::UnorderedElementsAre("Auto Update", "US (English)", "Auto(Depends on monitor)"));
}

}  // namespace

namespace {

TEST_F(MainWindowView, AMonitorWithoutFeaturesShowsTheStoredChoices) {
    plugins[0]->featureNames.clear();
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    ASSERT_NE(dynamic_cast<SettingsPage*>(window.page()), nullptr);
    std::vector<std::string> heads;
    for (QWidget* child : window.page()->findChildren<QWidget*>())
        if (auto* dropdown = dynamic_cast<lumora::sdk::DropdownView*>(child))
            heads.push_back(dropdown->head()->text().toStdString());
    EXPECT_THAT(heads,
                ::testing::UnorderedElementsAre("Auto Update", "US (English)", "Auto(Depends on monitor)"));
}

}  // namespace

namespace {

TEST_F(MainWindowView, TheDownloadDialogFollowsTheChannelAndCancelsItsTasks) {
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    EXPECT_EQ(window.downloadDialog(), nullptr);
    auto download = std::make_shared<lumora::sdk::TaskHandle>();
    update->currentDownloadTask.set(download);
    update->showDownloadProgress.set(true);
    update->downloadProgress.set(0.5);
    ASSERT_NE(window.downloadDialog(), nullptr);
    EXPECT_TRUE(window.downloadDialog()->isVisible());
    EXPECT_EQ(window.downloadDialog()->model().percentText(), "50.00 %");

    window.downloadDialog()->cancelButton()->click();
    EXPECT_TRUE(download->isCancelled());
    EXPECT_FALSE(update->showDownloadProgress.get());
    EXPECT_EQ(window.downloadDialog(), nullptr);
}

}  // namespace
