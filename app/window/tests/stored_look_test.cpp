// The settings page over stored defaults, shown with real show events: Qt shows the dropdowns before
// the page, and their first-appearance selection must not store over the choice the page loads.
#include <gtest/gtest.h>

#include "lumora/app/main_window.h"
#include "lumora/app/settings_page.h"
#include "lumora/app/stored_options.h"
#include "window_support.h"

using namespace lumora::app;
using namespace lumora::app::testing;

namespace {

class StoredLook : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override {
        ensureQtApplication();
        devices->deviceList.set({});  // no monitor: the window shows the settings page
    }
};

TEST_F(StoredLook, EachStoredLookSurvivesTheWindowsFirstShowingAndAPageRebuild) {
    for (const char* look : {kThemeOptionStandard, kThemeOptionGaming, kThemeOptionVelmor}) {
        defaults.setString(kThemeOptionKey, look);
        defaults.setString(kUpdateOptionKey, kUpdateOptionManual);
        {
            MainWindow window(parts());
            window.show();
            queue->runUntilIdle();
            ASSERT_NE(dynamic_cast<SettingsPage*>(window.page()), nullptr);
            EXPECT_EQ(defaults.stringValue(kThemeOptionKey), look);
            EXPECT_EQ(defaults.stringValue(kUpdateOptionKey), kUpdateOptionManual) << look;
            // A device change rebuilds the page while the window shows.
            devices->deviceList.set({});
            queue->runUntilIdle();
            EXPECT_EQ(defaults.stringValue(kThemeOptionKey), look);
        }
        // A restart: a new window over the same defaults.
        MainWindow again(parts());
        again.show();
        queue->runUntilIdle();
        EXPECT_EQ(defaults.stringValue(kThemeOptionKey), look);
    }
}

}  // namespace
