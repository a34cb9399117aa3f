#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/layout_presets.h"
#include "model/screen_layout_setting.h"
#include "plugin_fixture.h"

namespace lumora::veyra {
namespace {

using namespace std::chrono_literals;
using testing::Message;
using testing::PluginFixture;

// The page's controller over the plug-in fixture's store, channel, queue and displays, with an alert
// presenter that answers from a script and a host start and IPD window that only record.
class ScreenLayoutSettingTest : public ::testing::Test, public PluginFixture {
protected:
    std::shared_ptr<ScreenLayoutSetting> makePage(sdk::LumoraDevicePtr device = glasses()) {
        ScreenLayoutServices page;
        page.settings = &settings;
        page.channel = &channel;
        page.mainQueue = mainQueue;
        page.device = std::move(device);
        page.logger = logger;
        page.invokeVeyra = [this](const sdk::LumoraDevicePtr&, bool recoverLastMode) {
            // What the settings push after the start would read.
            invoked.push_back(settings.intValue(GlassesKey::selectedLayoutMode));
            EXPECT_TRUE(recoverLastMode);
        };
        page.enterExtendMode = [this](const sdk::LumoraDevicePtr&) { ++extendCalls; };
        page.displays = &displays;
        page.alerts = [this](const PageAlert& alert) {
            alerts.push_back(alert);
            return answer;
        };
        page.sheets = [this](const PageAlert& alert, std::function<void(int)> answered) {
            sheets.push_back(alert);
            openSheet = std::move(answered);
        };
        page.openIpdAdjustmentWindow = [this] { ++ipdWindows; };
        return std::make_shared<ScreenLayoutSetting>(page);
    }
    std::vector<Message> messages() {
        mainQueue->runUntilIdle();
        return bus->messages();
    }
    void glassesOn(bool on) { settings.setBool(GlassesKey::veyraIsEnable, on); }

    std::vector<std::int64_t> invoked;  // the stored mode at each host start
    int extendCalls = 0;
    std::vector<PageAlert> alerts;
    int answer = 0;
    std::vector<PageAlert> sheets;
    std::function<void(int)> openSheet;  // the answer of the last sheet shown; dropped as its window goes
    int ipdWindows = 0;
};

TEST_F(ScreenLayoutSettingTest, NothingStoredSelectsWorkingModeAndCloneHasItsOwnText) {
    auto page = makePage();
    EXPECT_EQ(page->selectedMode(), LayoutMode::workMode);
    EXPECT_FALSE(page->flags()->identifyFunctionState.get());

    settings.setInt(GlassesKey::selectedLayoutMode, 1);
    EXPECT_EQ(page->selectedMode(), LayoutMode::cloneMode);
    EXPECT_STREQ(layoutModeDescription(LayoutMode::cloneMode), "Clone Mode Setting");
    for (const auto& button : layoutModeButtons()) {
        EXPECT_NE(button.mode, LayoutMode::cloneMode) << button.title;
    }
}

TEST_F(ScreenLayoutSettingTest, LeaveCheckCancelChangesNothingAndLeaveClearsTheFlag) {
    auto page = makePage();
    glassesOn(true);
    page->flags()->confirmForLeaving.set(true);

    answer = 0;  // "Cancel"
    EXPECT_FALSE(page->selectMode(LayoutMode::gameMode));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Confirm Leaving");
    EXPECT_EQ(
        alerts[0].informativeText,
        "Are you sure you want to leave the screen layout setting view? Any unsaved changes will be lost.");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Cancel", "Leave"}));
    EXPECT_TRUE(page->flags()->confirmForLeaving.get());
    EXPECT_EQ(page->selectedMode(), LayoutMode::workMode);

    answer = 1;  // "Leave"
    EXPECT_TRUE(page->selectMode(LayoutMode::gameMode));
    EXPECT_FALSE(page->flags()->confirmForLeaving.get());
    EXPECT_EQ(page->selectedMode(), LayoutMode::gameMode);

    // Without changes the buttons ask nothing.
    EXPECT_TRUE(page->selectMode(LayoutMode::workMode));
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(ScreenLayoutSettingTest, WithTheGlassesOnAModeOnlyChangesTheStoredMode) {
    auto page = makePage();
    glassesOn(true);
    page->selectMode(LayoutMode::gameMode);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(invoked.empty());
    EXPECT_EQ(settings.intValue(GlassesKey::selectedLayoutMode), 3);
    EXPECT_TRUE(logger->contains("VeyraUserInterfacePlugin;Game Mode button clicked"));
}

TEST_F(ScreenLayoutSettingTest, WithTheGlassesOffTheHostStartsWithTheNewModeAlreadyStored) {
    // A stored ratio without a preset of its own reads as 32:9.
    for (const std::int64_t ratio : {329, 219}) {
        SCOPED_TRACE(ratio);
        bus->clear();
        invoked.clear();
        glassesOn(false);
        settings.setLayoutMode(LayoutMode::workMode);
        settings.setInt(GlassesKey::gameModeVirtualScreenRatio, ratio);
        makePage()->selectMode(LayoutMode::gameMode);
        EXPECT_EQ(invoked, (std::vector<std::int64_t>{3}));
        EXPECT_EQ(messages(), (std::vector<Message>{{"SetLayout", std::string(gameLayoutPreset32x9)}}));
        EXPECT_TRUE(settings.boolValue(GlassesKey::veyraIsEnable));
    }
}

TEST_F(ScreenLayoutSettingTest, WithTheGlassesOffEachModePostsItsLayout) {
    settings.setString(GlassesKey::customerLayout2JsonString, "[stored]");
    struct Case {
        LayoutMode mode;
        bool device;
        std::vector<Message> posted;
        const char* logged;
    };
    const Case cases[] = {
        {LayoutMode::workMode,
         true,
         {{"SetLayout", std::string(workLayoutPreset)}},
         "Work Mode button clicked"},
        // Without a device the work layout waits for the editor.
        {LayoutMode::workMode, false, {}, "Work Mode button clicked"},
        {LayoutMode::unlimitedMode,
         false,
         {{"SetLayout", std::string(unlimitedLayoutPreset)}},
         "Unlimited Mode button clicked"},
        // Nothing ever applied: the empty text as it is stored.
        {LayoutMode::customMode1, false, {{"SetLayout", ""}}, "Custom Mode 1 button clicked"},
        {LayoutMode::customMode2, true, {{"SetLayout", "[stored]"}}, "Custom Mode 2 button clicked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        bus->clear();
        invoked.clear();
        glassesOn(false);
        makePage(c.device ? glasses() : nullptr)->selectMode(c.mode);
        EXPECT_EQ(messages(), c.posted);
        EXPECT_EQ(invoked.size(), c.device ? 1u : 0u);
        EXPECT_EQ(settings.layoutMode(), c.mode);
        EXPECT_TRUE(settings.boolValue(GlassesKey::veyraIsEnable));
        EXPECT_TRUE(logger->contains(std::string("VeyraUserInterfacePlugin;") + c.logged));
    }
}

TEST_F(ScreenLayoutSettingTest, ExtendStoresTheKeysAndUnmirrorsWithOrWithoutADevice) {
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device);
        glassesOn(true);
        settings.setLayoutMode(LayoutMode::workMode);
        displays = platform::SimulatedDisplayConfiguration{{{1, 2u}, {2, std::nullopt}}};
        extendCalls = 0;
        makePage(device ? glasses() : nullptr)->selectMode(LayoutMode::extendMode);
        EXPECT_EQ(settings.intValue(GlassesKey::selectedLayoutMode), 0);
        EXPECT_FALSE(settings.boolValue(GlassesKey::veyraIsEnable));
        EXPECT_EQ(extendCalls, device ? 1 : 0);
        EXPECT_EQ(displays.counts().completed, 1);
        EXPECT_EQ(displays.mirrors(), (std::map<std::uint32_t, std::optional<std::uint32_t>>{
                                          {1, std::nullopt}, {2, std::nullopt}}));
        EXPECT_TRUE(messages().empty());
        EXPECT_TRUE(logger->contains("VeyraUserInterfacePlugin;Extend Mode button clicked"));
    }
}

TEST_F(ScreenLayoutSettingTest, TheFirstLaunchIsDoneOnlyOnceTheWelcomeIsAnswered) {
    glassesOn(false);
    auto page = makePage();
    page->pageShown();
    mainQueue->runUntilIdle();
    ASSERT_EQ(sheets.size(), 1u);
    // A page built anew while the welcome is open asks nothing more.
    auto rebuilt = makePage();
    rebuilt->pageShown();
    mainQueue->runUntilIdle();
    EXPECT_EQ(sheets.size(), 1u);

    // The window goes with the sheet unanswered: the first launch stays due, and nothing of the answer
    // (adjustment mode, the IPD window) follows.
    openSheet = nullptr;
    EXPECT_TRUE(settings.boolValue(GlassesKey::veyraFirstLaunch));
    mainQueue->advance(3s);
    EXPECT_TRUE(bus->messages().empty());
    EXPECT_EQ(ipdWindows, 0);

    // So the next showing welcomes again, and its "OK" ends the first launch.
    rebuilt->pageShown();
    mainQueue->runUntilIdle();
    ASSERT_EQ(sheets.size(), 2u);
    std::exchange(openSheet, nullptr)(0);
    mainQueue->advance(3s);
    EXPECT_FALSE(settings.boolValue(GlassesKey::veyraFirstLaunch));
    EXPECT_EQ(bus->messages(), (std::vector<Message>{{"IPDAdjustMode", "1"}}));
    EXPECT_EQ(ipdWindows, 1);
}

TEST_F(ScreenLayoutSettingTest, FirstLaunchPromptRunsOnceThenOpensTheIpdWindowTwoSecondsLater) {
    glassesOn(false);
    auto page = makePage();
    page->pageShown();
    EXPECT_TRUE(sheets.empty());  // the prompt runs as a task of the main queue
    mainQueue->runUntilIdle();
    page->pageShown();  // shown again while the welcome is open: still one
    mainQueue->runUntilIdle();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].message, "Welcome to Kavo Veyra K7");
    EXPECT_EQ(sheets[0].informativeText, "Let's adjust your Veyra K7 for optimal visual clarity and comfort");
    EXPECT_EQ(sheets[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(settings.boolValue(GlassesKey::veyraFirstLaunch));
    EXPECT_TRUE(invoked.empty());

    // The page goes while its sheet is open, which does not end the answer's work.
    page.reset();
    std::exchange(openSheet, nullptr)(0);
    EXPECT_FALSE(settings.boolValue(GlassesKey::veyraFirstLaunch));
    EXPECT_EQ(invoked.size(), 1u);
    EXPECT_EQ(bus->messages(), (std::vector<Message>{{"IPDAdjustMode", "1"}}));

    mainQueue->advance(1999ms);
    EXPECT_EQ(ipdWindows, 0);
    mainQueue->advance(1ms);
    EXPECT_EQ(ipdWindows, 1);

    // A page built anew does not ask again.
    makePage()->pageShown();
    mainQueue->advance(3s);
    EXPECT_EQ(sheets.size(), 1u);
    EXPECT_EQ(ipdWindows, 1);
}

}  // namespace
}  // namespace lumora::veyra
