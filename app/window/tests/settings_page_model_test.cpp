/*
 * Drives the settings page model on a hand-run main queue and counts update requests, stored
 * choices, looks and tap switches. A test builds a page over the fixture's parts, calls appear(),
 * then picks rows or toggles as a user would. Look picks act within the call, while update checks
 * need the queue to run first. Pages built in one test share the fixture's defaults, theme and
 * update channel, so a later page meets what an earlier one left behind.
 */
#include "lumora/app/settings_page_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumora/app/stored_options.h"
#include "window_support.h"

using namespace lumora::app;
using namespace lumora::app::testing;
using lumora::sdk::ThemeKey;
using ::testing::ElementsAre;

namespace {

class SettingsPage : public ::testing::Test, public WindowFixture {
protected:
    // Gathers the fixture's current members into the parts, so a test that replaces update or
    // seeds defaults does so before calling this. The callbacks capture the fixture, so the model
    // must not call them after the test ends. They read trusted and takenElsewhere at each call,
    // which lets a test change those later.
    std::shared_ptr<SettingsPageModel> page(lumora::sdk::LumoraDevicePtr device = nullptr,
                                            std::function<void(std::function<void()>)> afterStartUp = {}) {
        SettingsPageParts parts;
        parts.afterStartUp = std::move(afterStartUp);
        parts.userPreferences = preferences;
        parts.softwareUpdateInformation = update;
        parts.themeProvider = &theme;
        parts.defaults = &defaults;
        parts.mainQueue = queue;
        parts.setBrightnessTapEnabled = [this](bool enabled) { tapSwitches.push_back(enabled); };
        parts.isProcessTrusted = [this] { return trusted; };
        parts.brightnessKeysTakenElsewhere = [this] { return takenElsewhere; };
        // Whether the callback exists is settled here, but its value is read on each call, so the
        // optional must stay filled while such a model is in use.
        if (brightnessKeysOffered) {
            parts.desktopCapabilities = [this] {
                lumora::platform::DesktopCapabilities capabilities;
                capabilities.takesBrightnessKeys = *brightnessKeysOffered;
                return capabilities;
            };
        }
        parts.appVersion = "1.2.0.15";
        return SettingsPageModel::create(parts, std::move(device));
    }

    // Returns every marked title in list order, so a list with no mark or with two fails the
    // comparison instead of passing on its first match.
    static std::vector<std::string> marked(const OptionList& options) {
        std::vector<std::string> titles;
        for (const auto& option : options)
            if (option.isSelected()) titles.push_back(option.title());
        return titles;
    }

    // Picks a row as the dropdown does in single selection.
    static void pick(SettingsPageModel& model, lumora::sdk::Published<OptionList>& list,
                     lumora::sdk::Published<std::optional<GeneralDropdownOption>>& current,
                     std::size_t index) {
        (void)model;
        // The flags are changed on a copy and published in one go. The current option is copied
        // after the loop, so it carries its mark, and it is set before the list. The index must
        // lie within the list, as nothing checks it.
        OptionList copy = list.get();
        for (std::size_t i = 0; i < copy.size(); ++i) copy[i].setIsSelected(i == index);
        current.set(copy[index]);
        list.set(copy);
    }

    static constexpr auto kDay = std::chrono::seconds(86400);
    bool takenElsewhere = false;
    std::optional<bool> brightnessKeysOffered = true;  // nothing: the process's desktop, as opened
};

TEST_F(SettingsPage, FirstShowingWithEmptyDefaults) {
    auto model = page(monitor("NK27QG", "A1"));
    model->appear();
    EXPECT_THAT(marked(model->updateOptions.get()), ElementsAre("Auto Update"));
    EXPECT_THAT(marked(model->themeOptions.get()), ElementsAre("Auto(Depends on monitor)"));
    EXPECT_THAT(marked(model->languageOptions.get()), ElementsAre("US (English)"));
    EXPECT_TRUE(model->brightnessKeysEnabled());
    // With the automatic option marked, the look comes from the monitor: this one gives qorTheme,
    // while the one in LookPicks gives velmorTheme.
    EXPECT_EQ(theme.currentTheme(), ThemeKey::qorTheme);
    EXPECT_EQ(http->requests, 0) << "the update mode runs as a task on the main queue";

    queue->runUntilIdle();
    EXPECT_EQ(defaults.stringValue(kUpdateOptionKey), "Auto Update");
    EXPECT_FALSE(defaults.stringValue(kLanguageOptionKey)) << "the language list ends as it began";
    EXPECT_TRUE(update->isAutoUpdateEnabled.get());
    EXPECT_EQ(http->requests, 1) << "one check at once";
    ASSERT_NE(update->periodicCheckTask.get(), nullptr);

    // One second short of the period, at 86399 seconds, the count must still be 1; the next second
    // completes the day and makes it 2.
    queue->advance(kDay - std::chrono::seconds(1));
    EXPECT_EQ(http->requests, 1);
    queue->advance(std::chrono::seconds(1));
    EXPECT_EQ(http->requests, 2) << "then one check a day";
}

TEST_F(SettingsPage, UpdateModeTransitions) {
    auto model = page();
    model->appear();
    queue->runUntilIdle();
    ASSERT_EQ(http->requests, 1);

    pick(*model, model->updateOptions, model->currentUpdateOption, 1);
    queue->runUntilIdle();
    EXPECT_EQ(defaults.stringValue(kUpdateOptionKey), "Manual");
    EXPECT_FALSE(update->isAutoUpdateEnabled.get());
    EXPECT_EQ(update->periodicCheckTask.get(), nullptr);
    // Two days would bring two more requests if the daily task had outlived the switch, so a count
    // still at 1 shows it ended.
    queue->advance(2 * kDay);
    EXPECT_EQ(http->requests, 1) << "no daily check in manual mode";

    pick(*model, model->updateOptions, model->currentUpdateOption, 0);
    queue->runUntilIdle();
    EXPECT_EQ(http->requests, 2) << "back to automatic: a check at once";
    EXPECT_NE(update->periodicCheckTask.get(), nullptr);

    // With a daily check running, a new showing stores the choice and starts no check.
    auto again = page();
    // The second page shares the update channel, whose daily task is still set, so the count stays
    // at 2.
    again->appear();
    queue->runUntilIdle();
    EXPECT_EQ(http->requests, 2);
    EXPECT_TRUE(update->isAutoUpdateEnabled.get());
}

// The first check waits for what the main queue already holds when the page appears (at start, the
// plug-ins' loading), and does not run once the user has picked Manual meanwhile.
TEST_F(SettingsPage, TheFirstCheckWaitsForTheMainQueuesPendingTasks) {
    // The channel gets a queue of its own, so a requested check shows up as a pending task there
    // before any request goes out.
    const auto checks = std::make_shared<lumora::platform::ManualQueue>();
    update = makeUpdateChannel(checks);
    auto model = page();
    model->appear();
    std::size_t checksWhenPendingTaskRan = 0;
    // Posted after appear(), yet it must run ahead of the check. A check queued by the first task
    // from appear() would already be counted here as 1 instead of 0.
    queue->post([&] { checksWhenPendingTaskRan = checks->pendingCount(); });
    queue->runUntilIdle();
    EXPECT_EQ(checksWhenPendingTaskRan, 0u) << "the check was queued before the task that was pending";
    EXPECT_EQ(checks->pendingCount(), 1u);
    checks->runUntilIdle();
    EXPECT_EQ(http->requests, 1);

    const auto laterChecks = std::make_shared<lumora::platform::ManualQueue>();
    update = makeUpdateChannel(laterChecks);
    auto changed = page();
    changed->appear();
    // Picked before the main queue has had a turn, so the start-up work from appear() is still
    // waiting and must find Manual when it runs.
    pick(*changed, changed->updateOptions, changed->currentUpdateOption, 1);
    queue->runUntilIdle();
    EXPECT_EQ(laterChecks->pendingCount(), 0u) << "Manual was picked before the check started";
    EXPECT_EQ(defaults.stringValue(kUpdateOptionKey), "Manual");
}

// At start the plug-ins that are not finders load after the window's first frame: the first check
// waits for them, so that the transfer library does not load beside them and hold the loader.
TEST_F(SettingsPage, TheFirstCheckWaitsForThePluginsToLoad) {
    const auto host = std::make_shared<StubHost>();
    ASSERT_TRUE(manager->loadDeviceFinders(host));
    auto model =
        page(nullptr, [this](std::function<void()> task) { manager->whenPluginsLoaded(std::move(task)); });
    model->appear();
    // Running the queue dry is not enough to start the check, because the manager holds the task
    // until the other plug-ins are in.
    queue->runUntilIdle();
    EXPECT_EQ(http->requests, 0) << "the plug-ins are still loading";

    ASSERT_TRUE(manager->loadOtherPlugins(host));
    queue->runUntilIdle();
    EXPECT_EQ(http->requests, 1);

    bool ran = false;
    manager->whenPluginsLoaded([&] { ran = true; });
    queue->runUntilIdle();
    EXPECT_TRUE(ran) << "once they are in, a task runs on the next turn";
}

TEST_F(SettingsPage, StoredValuesThatMatchNoOption) {
    // Seeded before the page appears. An unknown update or theme title falls back to the first
    // option, which is also written over the stored text; an unknown language stays stored as it
    // was.
    defaults.setString(kUpdateOptionKey, "Weekly");
    defaults.setString(kThemeOptionKey, "Neon");
    defaults.setString(kLanguageOptionKey, "Klingon");
    auto model = page();
    model->appear();
    queue->runUntilIdle();
    EXPECT_EQ(defaults.stringValue(kUpdateOptionKey), "Auto Update");
    EXPECT_EQ(defaults.stringValue(kThemeOptionKey), "Auto(Depends on monitor)");
    EXPECT_EQ(defaults.stringValue(kLanguageOptionKey), "Klingon") << "the list ends as it began";
}

TEST_F(SettingsPage, LookPicks) {
    auto model = page(monitor("KR32U", "B2"));
    model->appear();
    EXPECT_EQ(theme.currentTheme(), ThemeKey::velmorTheme);
    // The order makes every pick change the look: velmor, qor, standard, velmor, qor, velmor. The
    // last step would stay at qor if the automatic option did not consult the monitor.
    struct Case {
        std::size_t index;
        const char* stored;
        ThemeKey look;
    } cases[] = {{1, "Gaming", ThemeKey::qorTheme},
                 {3, "Standard", ThemeKey::standardTheme},
                 {2, "Velmor", ThemeKey::velmorTheme},
                 {1, "Gaming", ThemeKey::qorTheme},
                 {0, "Auto(Depends on monitor)", ThemeKey::velmorTheme}};
    for (const Case& c : cases) {
        pick(*model, model->themeOptions, model->currentThemeOption, c.index);
        EXPECT_EQ(defaults.stringValue(kThemeOptionKey), c.stored);
        EXPECT_EQ(theme.currentTheme(), c.look) << c.stored;
    }

    // Without a monitor the automatic option keeps the look.
    theme.selectTheme(ThemeKey::qorTheme);
    // The last pick left velmorTheme, so the look is moved to qorTheme first; a page that fell
    // back to another look would then show.
    auto alone = page();
    alone->appear();
    EXPECT_EQ(theme.currentTheme(), ThemeKey::qorTheme);
    EXPECT_EQ(defaults.stringValue(kThemeOptionKey), "Auto(Depends on monitor)");
}

TEST_F(SettingsPage, BrightnessKeySwitch) {
    auto model = page();
    // Switching the keys on without trust still stores the preference, but the tap stays off.
    trusted = false;
    model->toggleBrightnessKeys();
    EXPECT_FALSE(model->brightnessKeysEnabled());
    EXPECT_EQ(defaults.boolValue(UserPreferences::kMediaKeyBrightnessControlKey), false);
    model->toggleBrightnessKeys();
    EXPECT_TRUE(model->brightnessKeysEnabled());
    trusted = true;
    model->toggleBrightnessKeys();
    model->toggleBrightnessKeys();
    // The tap is on only when the preference and trust both hold. The four toggles give off, on
    // without trust, off, and on with trust, hence three times false and then true.
    EXPECT_THAT(tapSwitches, ElementsAre(false, false, false, true));

    // The preference survives a restart: a new holder over the same store reads it.
    model->toggleBrightnessKeys();
    // The stored value is off here because an empty store reads as on, so a holder that ignored
    // the store would give the wrong answer.
    EXPECT_FALSE(UserPreferences(defaults).isMediaKeyBrightnessControlEnabled());
}

// The block says what keeps the keys from acting instead of offering a switch that does nothing.
TEST_F(SettingsPage, BrightnessKeysStateFollowsTheDesktopAndTheKeysOwner) {
    using State = SettingsPageModel::BrightnessKeysState;
    struct Case {
        std::optional<bool> offered;
        bool takenElsewhere;
        State expected;
    };
    // A desktop that does not offer the keys outranks another owner: with offered false the state
    // is needsX11 whether or not they are taken.
    for (const Case& c : {Case{true, false, State::available}, Case{true, true, State::takenElsewhere},
                          Case{false, false, State::needsX11}, Case{false, true, State::needsX11},
                          Case{std::nullopt, false, State::available}}) {
        // Set before page(), which decides from it whether to hand over a capabilities callback at
        // all.
        brightnessKeysOffered = c.offered;
        takenElsewhere = c.takenElsewhere;
        // On failure the message shows the offer as 1, 0 or -1, the last standing for no value.
        EXPECT_EQ(page()->brightnessKeysState(), c.expected)
            << (c.offered ? int(*c.offered) : -1) << " " << c.takenElsewhere;
    }
}

TEST_F(SettingsPage, TapOnThePageClosesOpenLists) {
    auto model = page();
    model->isUpdateDropdownVisible.set(true);
    model->isThemeDropdownVisible.set(true);
    // Both lists are open at once, so closing just one of them would fail.
    model->tapBackground();
    EXPECT_FALSE(model->isUpdateDropdownVisible.get());
    EXPECT_FALSE(model->isThemeDropdownVisible.get());
    EXPECT_EQ(model->appVersion(), "1.2.0.15");
}

}  // namespace
