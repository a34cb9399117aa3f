/*
 * Drives the main window's model without showing a window: monitors that come and go, the choice
 * of page and look, taps, posted notifications, the busy overlay and the watch that tells when a
 * page is ready. A typical test sets the device list, lets the model appear, drains the queue and
 * then reads the shared manager, setting and theme objects. Much of the model's work is applied
 * when the queue runs, so a check placed before runUntilIdle sees the state in between and one
 * placed after it the settled state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumora/app/device_selection_mark.h"
#include "lumora/app/main_app_view_notification.h"
#include "lumora/app/page_ready_watch.h"
#include "lumora/app/stored_options.h"
#include "lumora/app/web_address.h"
#include "window_support.h"

using namespace lumora::app;
using namespace lumora::app::testing;
using lumora::sdk::FeatureInfo;
using lumora::sdk::FeatureType;
using lumora::sdk::ThemeKey;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class MainWindow : public ::testing::Test, public WindowFixture {
protected:
    // Stops short of appear(), so a test can still change plug-ins, preferences or the device list
    // before the model first acts on them.
    void SetUp() override {
        loadPlugins({{"Presets", {"Picture", "Colour"}}, {"Tools", {"Layout"}}});
        model = makeModel();
    }

    void appearWith(std::vector<lumora::sdk::LumoraDevicePtr> list) {
        // The list is set before appear(), so the first appearance already finds the monitors;
        // after the drain the caller sees the settled result.
        devices->deviceList.set(std::move(list));
        model->appear();
        queue->runUntilIdle();
    }

    // This helper and the two built on it post without draining, so a caller can look at the state
    // before the notification takes effect, or send several in a row.
    void post(UserInfo info) { center.post(kMainAppViewNotification, std::move(info)); }
    void busy(bool visible) {
        post({{kMainAppViewNotificationTypeKey, MainAppViewNotificationType::busyView},
              {kVisibleKey, visible}});
    }
    void jump(const std::string& page) {
        post({{kMainAppViewNotificationTypeKey, MainAppViewNotificationType::jumpPageTo},
              {kPageNameKey, page}});
    }

    std::shared_ptr<MainWindowModel> model;
    lumora::sdk::LumoraDevicePtr first = monitor("NK27QG", "A1");
    lumora::sdk::LumoraDevicePtr second = monitor("KR32U", "B2");
    lumora::sdk::LumoraDevicePtr third = monitor("Z24", "C3");
};

// A start that loads the function plug-ins after the finders: the monitor chosen meanwhile waits under
// the overlay, with no page of its own, and gets its features when the plug-ins are in; a monitor that
// goes away meanwhile takes the overlay with it.
TEST_F(MainWindow, PluginsLoadedAfterTheMonitorWasChosenBringItsFeatures) {
    // "Presets" becomes a framework of the bundle, which the second step loads.
    std::filesystem::remove(temp.path() / "Plugins" / "lib0Presets.so");
    touchFile(temp.path() / "Frameworks" / "Presets.framework" / "libPresets.so");
    // The same fake library is entered under its new file name too, so the moved file leads to the
    // plug-in that the other tests use.
    loader.libraries["libPresets.so"] = loader.libraries["lib0Presets.so"];
    const auto host = std::make_shared<StubHost>();
    struct Case {
        const char* what;
        bool monitorLeaves;
    } cases[] = {{"the monitor stays", false}, {"the monitor leaves", true}};
    for (const Case& c : cases) {
        // Needed for the second case: the first one ends by emptying the device list, which leaves
        // the settings button chosen.
        manager->currentFixedbutton.set(FixedButtonSelection::none);  // as at a start
        ASSERT_TRUE(manager->loadDeviceFinders(host));
        model = makeModel();
        appearWith({first});
        EXPECT_EQ(manager->currentDevice.get(), first) << c.what;
        // The queue is already drained here, so the overlay is up because the plug-ins are still
        // awaited and not because of a reload waiting in the queue.
        EXPECT_TRUE(setting->isShowingBusyView.get()) << c.what;
        EXPECT_EQ(model->currentPage(), WindowPage::searching) << c.what;
        if (c.monitorLeaves) {
            devices->deviceList.set({});
            queue->runUntilIdle();
            EXPECT_FALSE(setting->isShowingBusyView.get()) << c.what;
            EXPECT_EQ(model->currentPage(), WindowPage::applicationSettings) << c.what;
        }

        ASSERT_TRUE(manager->loadOtherPlugins(host));
        queue->runUntilIdle();
        EXPECT_FALSE(setting->isShowingBusyView.get()) << c.what;
        if (c.monitorLeaves) {
            // The plug-ins arriving late must not pull the window off the settings page when no
            // monitor is left.
            EXPECT_EQ(model->currentPage(), WindowPage::applicationSettings) << c.what;
            continue;
        }
        EXPECT_EQ(currentFeatureName(), "Picture") << "a feature of the second step's plug-in";
        EXPECT_EQ(model->currentPage(), WindowPage::feature);
        devices->deviceList.set({});
        queue->runUntilIdle();
    }
}

TEST_F(MainWindow, WithoutMonitorsShowsTheSettingsPage) {
    appearWith({});
    EXPECT_EQ(manager->currentDevice.get(), nullptr);
    EXPECT_THAT(model->listedFeatures(), IsEmpty());
    EXPECT_EQ(model->currentPage(), WindowPage::applicationSettings);
}

TEST_F(MainWindow, FirstAppearanceChoosesTheFirstMonitorAndItsFirstFeature) {
    appearWith({first, second});
    EXPECT_EQ(manager->currentDevice.get(), first);
    EXPECT_EQ(currentFeatureName(), "Picture");
    EXPECT_EQ(manager->currentFixedbutton.get(), FixedButtonSelection::none);
    EXPECT_EQ(model->currentPage(), WindowPage::feature);
    EXPECT_FALSE(setting->isShowingBusyView.get());
    EXPECT_THAT(console, ::testing::Contains("currentDevice Changed, update feature list..."));
}

TEST_F(MainWindow, ListChangesMoveTheCurrentMonitor) {
    appearWith({first, second});
    console.clear();

    // No record marked: the first is marked and becomes current; the others read as "false".
    devices->deviceList.set({second, third});
    queue->runUntilIdle();
    EXPECT_EQ(manager->currentDevice.get(), second);
    EXPECT_EQ(second->deviceInformation().at(kIsSelectedKey), "true");
    EXPECT_EQ(third->deviceInformation().at(kIsSelectedKey), "false");
    EXPECT_THAT(console, ::testing::Contains("nothing selected, select the first one"));

    // Only the third record is marked: it becomes current although the first is not marked.
    setDeviceIsSelected(*second, false);
    auto fourth = monitor("W27", "D4");
    // This is the list's third record. The mark that the step before put on second had to be taken
    // off, or two records would be marked.
    setDeviceIsSelected(*fourth, true);
    devices->deviceList.set({second, third, fourth});
    queue->runUntilIdle();
    EXPECT_EQ(manager->currentDevice.get(), fourth);

    // The last monitor goes: everything is cleared and the settings page is chosen.
    devices->deviceList.set({});
    queue->runUntilIdle();
    EXPECT_EQ(manager->currentDevice.get(), nullptr);
    EXPECT_THAT(manager->featureTable.get(), IsEmpty());
    EXPECT_FALSE(manager->currentFeature.get().has_value());
    EXPECT_EQ(manager->currentFixedbutton.get(), FixedButtonSelection::applicationSetting);
}

TEST_F(MainWindow, AnEqualRecordKeepsTheCurrentMonitorWithoutReloading) {
    appearWith({first});
    const int requests = plugins[0]->featureRequests;
    auto again = monitor("NK27QG", "A1");
    // A different object with the same values as first, marked so that the selection falls on it.
    // The unchanged request count shows that the features were not asked for again.
    setDeviceIsSelected(*again, true);
    devices->deviceList.set({again});
    queue->runUntilIdle();
    EXPECT_EQ(plugins[0]->featureRequests, requests);
    EXPECT_EQ(currentFeatureName(), "Picture");
}

TEST_F(MainWindow, AMonitorWithoutFeaturesShowsTheSettingsPage) {
    // The names are cleared before the monitor appears, because its features are asked for then.
    plugins[0]->featureNames.clear();
    plugins[1]->featureNames.clear();
    appearWith({first});
    EXPECT_EQ(manager->currentFixedbutton.get(), FixedButtonSelection::applicationSetting);
    EXPECT_FALSE(setting->isShowingBusyView.get());
}

TEST_F(MainWindow, TheBusyOverlayCoversTheFeatureReload) {
    devices->deviceList.set({first});
    // Called directly, not through appearWith, whose drain would finish the reload before the
    // overlay could be seen.
    model->appear();
    EXPECT_TRUE(setting->isShowingBusyView.get());
    queue->runUntilIdle();
    EXPECT_FALSE(setting->isShowingBusyView.get());
    EXPECT_THAT(tapSwitches, IsEmpty()) << "the window's own overlay leaves the tap alone";
}

TEST_F(MainWindow, LookFollowsTheMonitorNameInTheAutomaticOption) {
    struct Case {
        const char* name;
        // The beginning of the name decides, and letter case counts. NK and NW give the qor look
        // and KR the velmor look; the rest of the table falls back to the standard one. "KRNK" and
        // "XNW" show that a match further on in the name is ignored, "kr32" that small letters do
        // not match.
        ThemeKey look;
    } cases[] = {{"NK27QG", ThemeKey::qorTheme},    {"NW34", ThemeKey::qorTheme},
                 {"KR32U", ThemeKey::velmorTheme},  {"KRNK", ThemeKey::velmorTheme},
                 {"kr32", ThemeKey::standardTheme}, {"XNW", ThemeKey::standardTheme},
                 {"", ThemeKey::standardTheme}};
    for (const Case& c : cases) EXPECT_EQ(themeForMonitorName(c.name), c.look) << c.name;

    // Nothing stored: the automatic option, as on the settings page.
    appearWith({second});
    EXPECT_EQ(theme.currentTheme(), ThemeKey::velmorTheme);
    defaults.setString(kThemeOptionKey, kThemeOptionStandard);
    // The new monitor is an NK model, so the automatic option would change the look to qor. With
    // an option stored, the change of monitor leaves the look as it was, at velmor.
    devices->deviceList.set({first});
    queue->runUntilIdle();
    EXPECT_EQ(manager->currentDevice.get(), first);
    EXPECT_EQ(theme.currentTheme(), ThemeKey::velmorTheme) << "a stored look is kept";
}

TEST_F(MainWindow, FeatureAndFixedButtonTaps) {
    appearWith({first});
    const auto features = model->listedFeatures();
    // Picture and Colour from the first plug-in, then Layout from the second. The index 2 used
    // below depends on this order and on the count, hence the ASSERT.
    ASSERT_EQ(features.size(), 3u);

    model->tapApplicationSettings();
    EXPECT_EQ(model->currentPage(), WindowPage::applicationSettings);
    EXPECT_FALSE(manager->currentFeature.get().has_value());

    model->tapFeature(features[2]);
    EXPECT_EQ(currentFeatureName(), "Layout");
    EXPECT_EQ(model->currentPage(), WindowPage::feature);

    // Tapping the current feature assigns nothing.
    int announcements = 0;
    // Observing does not report the present value, so the count starts at zero and an announcement
    // could come just from the tap.
    auto connection = manager->currentFeature.observe([&](const auto&) { ++announcements; });
    model->tapFeature(features[2]);
    EXPECT_EQ(announcements, 0);

    // Help and a link open their addresses and keep the page.
    model->tapHelp();
    FeatureInfo link("Manual", "Tools", FeatureType::hyperlink, "https://example.com/manual", {}, 9, nullptr);
    model->tapFeature(link);
    FeatureInfo unsafe("Local", "Tools", FeatureType::hyperlink, "file:///etc/passwd", {}, 10, nullptr);
    // The file address is dropped without an error: the list of opened addresses below holds the
    // help page and the manual and nothing else.
    model->tapFeature(unsafe);
    queue->runUntilIdle();
    EXPECT_THAT(opened, ElementsAre(kDefaultHelpPageAddress, "https://example.com/manual"));
    EXPECT_EQ(currentFeatureName(), "Layout");
    EXPECT_EQ(manager->currentFixedbutton.get(), FixedButtonSelection::none);
}

TEST(WebAddress, OnlyWebAddressesWithAHostOpen) {
    struct Case {
        const char* address;
        bool openable;
    } cases[] = {{"https://example.com/faq", true},
                 {"http://example.com", true},
                 {"HTTPS://example.com", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"x-apple.systempreferences:com.apple", false},
                 {"https://", false},
                 {"not an address", false},
                 {"", false},
                 {"ftp://example.com", false}};
    for (const Case& c : cases) EXPECT_EQ(isOpenableWebAddress(c.address), c.openable) << c.address;
}

TEST_F(MainWindow, BusyNotificationsSwitchTheOverlayAndTheTap) {
    appearWith({first});
    busy(true);
    EXPECT_FALSE(setting->isShowingBusyView.get()) << "applied on the main queue";
    queue->runUntilIdle();
    EXPECT_TRUE(setting->isShowingBusyView.get());
    busy(true);
    busy(false);
    queue->runUntilIdle();
    EXPECT_FALSE(setting->isShowingBusyView.get()) << "one hide request hides";
    // Both shows switch the tap off, the repeated one included, and the hide switches it on again:
    // false, false, true.
    EXPECT_THAT(tapSwitches, ElementsAre(false, false, true));

    // Without the accessibility permission hiding keeps the tap off; with the setting off the tap
    // is never touched.
    trusted = false;
    busy(false);
    // Drained before the preference changes, so that this hide is handled while the setting is
    // still on. It adds the fourth entry, false; the show and hide that follow add none.
    queue->runUntilIdle();
    preferences->setIsMediaKeyBrightnessControlEnabled(false);
    busy(true);
    busy(false);
    queue->runUntilIdle();
    EXPECT_THAT(tapSwitches, ElementsAre(false, false, true, false));
}

TEST_F(MainWindow, MalformedNotificationsChangeNothing) {
    appearWith({first});
    // Four faults in turn: no type, a type given as text, no visible value, and a visible value
    // given as text. Values must have the expected C++ type; the string "true" is not taken for a
    // bool.
    post({});
    post({{kMainAppViewNotificationTypeKey, std::string("busyView")}, {kVisibleKey, true}});
    post({{kMainAppViewNotificationTypeKey, MainAppViewNotificationType::busyView}});
    post({{kMainAppViewNotificationTypeKey, MainAppViewNotificationType::busyView},
          {kVisibleKey, std::string("true")}});
    queue->runUntilIdle();
    EXPECT_FALSE(setting->isShowingBusyView.get());
    EXPECT_THAT(tapSwitches, IsEmpty());
}

TEST_F(MainWindow, PageJumpsSelectTheFirstFeatureOfThatName) {
    // Now both plug-ins offer a "Colour", so the plug-in name checked below tells which of the two
    // the jump chose.
    plugins[1]->featureNames = {"Layout", "Colour"};
    appearWith({first});
    // Leaving the feature page first makes the jump's effect visible: it has to clear the settings
    // button as well as choose the feature.
    model->tapApplicationSettings();
    console.clear();

    jump("Colour");
    queue->runUntilIdle();
    EXPECT_EQ(manager->currentFeature.get()->pluginName, "Presets");
    EXPECT_EQ(model->currentPage(), WindowPage::feature);

    // Unknown names and other letter cases change nothing, but both lines are still written.
    jump("layout");
    jump("Nowhere");
    queue->runUntilIdle();
    EXPECT_EQ(currentFeatureName(), "Colour");
    EXPECT_THAT(console, ElementsAre("Get event that jump to another page", "pagen name: Colour",
                                     "Get event that jump to another page", "pagen name: layout",
                                     "Get event that jump to another page", "pagen name: Nowhere"));
}

TEST_F(MainWindow, OneDeliveryPerNotificationAfterAppearingTwice) {
    appearWith({first});
    // A second appearance must not add a second observer; with two, the jump below would write its
    // pair of lines twice.
    model->appear();
    queue->runUntilIdle();
    console.clear();
    jump("Layout");
    queue->runUntilIdle();
    EXPECT_THAT(console, ElementsAre("Get event that jump to another page", "pagen name: Layout"));

    // The observer ends with the window: a later post reaches nothing that is gone.
    model.reset();
    console.clear();
    jump("Picture");
    // Draining runs whatever the post might have queued, so the silent console shows that nothing
    // was listening any more.
    queue->runUntilIdle();
    EXPECT_THAT(console, IsEmpty());
    EXPECT_EQ(currentFeatureName(), "Layout");
}

TEST_F(MainWindow, AppearanceAppliesTheStoredSettings) {
    preferences->setIsMediaKeyBrightnessControlEnabled(false);
    // Text in small letters does not count as the automatic option and turns it off, while no
    // stored value at all turns it on, as the second appearance shows.
    defaults.setString(kUpdateOptionKey, "auto update");
    trusted = false;
    appearWith({});
    // The media key setting and the permission are both off here, and the appearance records a
    // single switch to off.
    EXPECT_THAT(tapSwitches, ElementsAre(false));
    EXPECT_FALSE(update->isAutoUpdateEnabled.get()) << "the text must match exactly";
    EXPECT_EQ(prompts, 1);

    defaults.removeValue(kUpdateOptionKey);
    model->appear();
    queue->runUntilIdle();
    EXPECT_TRUE(update->isAutoUpdateEnabled.get());
    EXPECT_EQ(prompts, 2) << "the prompt shows on every appearance without the permission";
    EXPECT_EQ(http->requests, 0) << "the window itself never checks for updates";
}

}  // namespace

namespace {

using State = PageReadyWatch::State;

// Looks until the watch stops waiting, draining the queue between looks; the last state.
State lookUntilDone(PageReadyWatch& watch, lumora::platform::ManualQueue& queue, int looks = 20) {
    State state = State::waiting;
    // The limit keeps a watch that does not settle from hanging the test: the caller then gets
    // waiting back and its check fails. Draining after a look lets the effects of a tap made by
    // that look arrive before the next one.
    for (int i = 0; i < looks && state == State::waiting; ++i) {
        state = watch.look();
        queue.runUntilIdle();
    }
    return state;
}

TEST_F(MainWindow, ThePageIsReadyOnceTheOverlayStaysOff) {
    devices->deviceList.set({first});
    model->appear();  // the overlay covers the feature reload
    PageReadyWatch watch(*model, "");
    EXPECT_EQ(watch.look(), State::waiting) << "busy";
    queue->runUntilIdle();
    // Starting at 1 makes one look fewer than readiness needs. If kQuietLooks were 3, two looks
    // would wait here, the overlay would then break the run, and after it two more would wait
    // before the third reports ready. Quiet looks from before the overlay do not count.
    for (int i = 1; i < PageReadyWatch::kQuietLooks; ++i) EXPECT_EQ(watch.look(), State::waiting);
    busy(true);  // a page that reads its values behind the overlay
    queue->runUntilIdle();
    EXPECT_EQ(watch.look(), State::waiting);
    busy(false);
    queue->runUntilIdle();
    for (int i = 1; i < PageReadyWatch::kQuietLooks; ++i) EXPECT_EQ(watch.look(), State::waiting);
    EXPECT_EQ(watch.look(), State::ready);
    EXPECT_EQ(currentFeatureName(), "Picture");
}

TEST_F(MainWindow, ANamedFeatureIsTappedOnceListed) {
    devices->deviceList.set({first});
    PageReadyWatch watch(*model, "Layout");
    // Twice the number of quiet looks would be enough for a settled window, so the waiting comes
    // from the missing appearance and not from too few looks.
    for (int i = 0; i < 2 * PageReadyWatch::kQuietLooks; ++i)
        EXPECT_EQ(watch.look(), State::waiting) << "no monitor chosen before the window appears";
    model->appear();
    EXPECT_EQ(lookUntilDone(watch, *queue), State::ready);
    EXPECT_EQ(currentFeatureName(), "Layout");
    EXPECT_EQ(model->currentPage(), WindowPage::feature);

    model->tapApplicationSettings();
    // The same watch is used again after it has reported ready: it still taps its feature when
    // another page is in front.
    EXPECT_EQ(lookUntilDone(watch, *queue), State::ready) << "the settings page is left for the feature";
    EXPECT_EQ(model->currentPage(), WindowPage::feature);

    PageReadyWatch missing(*model, "Nothing");
    // Once the features are listed without that name, the watch ends with a state of its own
    // instead of waiting until the looks run out.
    EXPECT_EQ(lookUntilDone(missing, *queue), State::featureMissing);
    EXPECT_FALSE(model->tapFeatureNamed("Nothing"));
}

TEST_F(MainWindow, ANamedLinkOpensOnceAndTheWindowIsReadyAtOnce) {
    plugins[1]->featureNames = {"Layout", "Manual"};
    // The entry in links gives the listed feature its address, so tapping it opens that address
    // instead of a page.
    plugins[1]->links["Manual"] = "https://example.com/manual";
    appearWith({first});
    PageReadyWatch watch(*model, "Manual");
    EXPECT_EQ(lookUntilDone(watch, *queue), State::link);
    queue->runUntilIdle();
    EXPECT_THAT(opened, ElementsAre("https://example.com/manual"));
    EXPECT_EQ(currentFeatureName(), "Picture") << "a link keeps the page";
    EXPECT_EQ(model->currentPage(), WindowPage::feature);
}

TEST_F(MainWindow, AMonitorWithoutFeaturesIsReadyOnTheSettingsPage) {
    // With no features to choose, the watch must accept the settings page as final; waiting for a
    // feature page would not end.
    for (auto& plugin : plugins) plugin->featureNames.clear();
    devices->deviceList.set({first});
    model->appear();
    PageReadyWatch watch(*model, "");
    EXPECT_EQ(lookUntilDone(watch, *queue), State::ready);
    EXPECT_EQ(model->currentPage(), WindowPage::applicationSettings);
}

TEST_F(MainWindow, WithoutMonitorsTheSettingsPageIsReady) {
    appearWith({});
    PageReadyWatch watch(*model, "");
    EXPECT_EQ(lookUntilDone(watch, *queue), State::ready);
    // The same window answers differently here: with no name the settings page is enough, while a
    // named feature is reported missing and no monitor is waited for.
    PageReadyWatch named(*model, "Picture");
    EXPECT_EQ(lookUntilDone(named, *queue), State::featureMissing) << "no monitor, no feature";
}

}  // namespace
