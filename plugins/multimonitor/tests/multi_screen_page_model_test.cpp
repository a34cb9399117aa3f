/*
 * Drives the multi-screen page model the way a user would: show the page, select a tab, click
 * keys, cards or switches, then apply. Controller and page run on simulated monitors, a fixture's
 * settings folder and simulated desktop shortcut services, so results are read back from page
 * texts, the config file, VCP values or the log. The model queues part of its work, and draining
 * the fixture runs it; tests therefore check in-between states before a drain and outcomes after
 * it. In each setup the device is set first, then the page is shown, then a tab is selected.
 */
#include "pages/multi_screen_page_model.h"

#include <gtest/gtest.h>

#include "lumora/contract/device_titles.h"
#include "lumora/platform/desktop/desktop_choice.h"
#include "lumora/platform/key_event_source.h"
#include "lumora/platform/sim/simulated_desktop_shortcuts.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using M = MultiScreenMode;

// Members are built in the order they are declared and destroyed in reverse, so their order
// matters: the controller needs the fixture's services, and the page needs the controller. The
// page's alert callback captures this and appends to alerts, which is why alerts is declared
// before the page and outlives it.
class MultiScreenPageModelTest : public ::testing::Test {
protected:
    // Each monitor its own name: the capability cache keeps what a monitor of a name offered.
    void open(const std::string& capabilities, const std::string& name = "NK27QG") {
        auto [d, m] = testing::simulatedDevice(name, capabilities, {{0xF3, {2, 3}}, {0xF4, {0, 3}}});
        device = d;
        monitor = m;
        // The device has to be in place before the page is shown, and the drain then runs the work
        // this queued. Without the drain a test would look at the page before the monitor's
        // capabilities had been taken in.
        controller->setDevice(device);
        page.pageShown();
        fixture.drain();
    }

    testing::TessalyFixture fixture;
    std::shared_ptr<MultiScreenController> controller = MultiScreenController::create(fixture.services());
    std::vector<std::string> alerts;
    MultiScreenPageModel page{controller, [this](const std::string& message, const std::string& button) {
                                  alerts.push_back(message + "|" + button);
                              }};
    sdk::LumoraDevicePtr device;
    std::shared_ptr<platform::SimulatedMonitor> monitor;
};

// Tabs come from the capability string. Multi-frame needs no code from the monitor, F3 brings the
// KVM tab and F4 the PIP/PBP tab between them. The second monitor gets another name, or the answer
// cached for the first would be used for it.
TEST_F(MultiScreenPageModelTest, TabsFollowTheFlags) {
    open("vcp(F3(02 03))");
    EXPECT_EQ(page.visibleTabs(), (std::vector<M>{M::multiFrame, M::kvm}));
    open("vcp(F3(01) F4(01 02))", "NK32QG");
    EXPECT_EQ(page.visibleTabs(), (std::vector<M>{M::multiFrame, M::pippbp, M::kvm}));
}

TEST_F(MultiScreenPageModelTest, ApplyIsEnabledByAnEditAndDisabledBySwitchingTab) {
    open("vcp(F3(02 03))");
    page.select(M::kvm);
    EXPECT_FALSE(page.isApplyEnabled());
    page.clickHotkeyKey(KVMHotkey::shift);
    EXPECT_TRUE(page.isApplyEnabled());
    // A hex escape in a string literal swallows every hex digit that follows it. The text goes on
    // with S, which is not one, so the escape ends where it should; a text starting with a letter
    // from A to F would need the literal split in two.
    EXPECT_EQ(page.hotkeyText(), "Switch Hotkey\xEF\xBC\x9AShift + Left");
    page.select(M::multiFrame);
    EXPECT_FALSE(page.isApplyEnabled());
    // Leaving the tab has to clear two things: the page's Apply state and the KVM controller's own
    // changed flag. If the flag stayed set, the dropped edit would still count as a change.
    EXPECT_FALSE(controller->kvmController->isUserConfigChanged);

    page.select(M::kvm);
    EXPECT_EQ(controller->kvmController->tempHotkey.get(), KVMHotkey{}) << "unapplied edits are dropped";
    page.clickHotkeyKey(KVMHotkey::left);
    EXPECT_TRUE(fixture.apply(page));
    EXPECT_FALSE(page.isApplyEnabled());
    // The hotkey is stored as a sum of bits: 1 is Super, 2 is Alt, 4 is Shift and 8 is Left. Only
    // Left was clicked, yet 10 is saved, which is 8 + 2: the page adds Alt to a Left chosen
    // without a modifier.
    EXPECT_EQ(readUserConfig(fixture.folder.path().string())->kvm.hotkey, 10);
}

TEST_F(MultiScreenPageModelTest, ApplyStaysEnabledWhenTheFileCannotBeWritten) {
    open("vcp(F3(02 03))");
    page.select(M::kvm);
    page.clickHotkeyKey(KVMHotkey::left);
    // The folder goes away only after the page is open and edited, so Apply is the first step to
    // meet the failure. Apply must report false and stay enabled, so that the edit is kept and can
    // be applied again.
    std::filesystem::remove_all(fixture.folder.path() / "Settings");
    EXPECT_FALSE(fixture.apply(page));
    EXPECT_TRUE(page.isApplyEnabled());
}

TEST_F(MultiScreenPageModelTest, WithoutNimbleKVMTheFileCannotTurnItOn) {
    // The file claims that Nimble KVM is on, while the monitor opened below lists only 02 and 03
    // under F3. Value 01, the automatic one, is not offered, so the capability has to win over the
    // file.
    fixture.writeConfig(
        R"({"multi_frame":{"enable":false,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":true,"hotkey":10}})");
    open("vcp(F3(02 03))");
    page.select(M::kvm);
    EXPECT_FALSE(page.isNimbleSwitchEnabled());
    EXPECT_FALSE(page.isNimbleSwitchOn());
    EXPECT_FALSE(page.showsInstructions());
    // The model itself must ignore the toggle; it can't rely on the view having greyed out the
    // switch. Apply staying disabled shows that no edit was recorded.
    page.toggleNimbleKVM();
    EXPECT_FALSE(page.isApplyEnabled());
    // A real edit is needed here so that the apply below has something to do. It takes the whole
    // KVM state along, and this is where the file's Nimble flag could slip through to the monitor
    // as 1.
    page.clickHotkeyKey(KVMHotkey::command);
    page.apply();
    fixture.drain();
    EXPECT_EQ(monitor->vcp(0xF3)->current, 2) << "never 1 on a monitor without automatic switching";
    EXPECT_FALSE(controller->kvmController->isKVMEnable());
}

// Leaving the tab and coming back (or the next Apply on another tab) shows and saves what was applied,
// both ways round, starting from no file.
TEST_F(MultiScreenPageModelTest, ThePIPPBPSwitchShowsWhatWasAppliedWhenTheTabIsShownAgain) {
    open("vcp(F3(02 03) F4(01 02 03))");
    auto& pip = *controller->pippbpController;
    // Leaves for the KVM tab and returns, which drops unapplied edits and fills the PIP/PBP tab
    // again from what is in effect. The drain is part of it, as the tab's refresh is queued.
    const auto showPIPPBPAgain = [this] {
        page.select(M::kvm);
        page.select(M::pippbp);
        fixture.drain();
    };
    // ASSERT_TRUE may only stand in a function returning void, which this lambda does. A failure
    // inside it leaves the lambda but not the test, so the checks after the call still run.
    const auto applyOnTheKVMTab = [this] {
        page.select(M::kvm);
        page.clickHotkeyKey(KVMHotkey::left);
        ASSERT_TRUE(fixture.apply(page));
        fixture.drain();
    };
    page.select(M::pippbp);
    fixture.drain();
    page.togglePIPPBPEnable();
    page.clickPIPPBPCard(2);
    ASSERT_TRUE(fixture.apply(page));
    fixture.drain();
    // Card 2 arrives at the monitor as 3: the value is the card's index plus one, which leaves 0
    // free to mean off, as the second half of the test expects.
    EXPECT_EQ(monitor->vcp(0xF4)->current, 3);
    showPIPPBPAgain();
    EXPECT_TRUE(pip.tempIsPIPPBPEnable.get()) << "the switch shows on";
    EXPECT_EQ(pip.tempSelectedItem.get(), 2);
    EXPECT_TRUE(page.isPIPPBPCardEnabled(2));
    // Only the hotkey is edited here, but the saved file holds the PIP/PBP section too. That
    // section must carry the applied state, and 0xF4 must keep its 3, or an Apply on one tab would
    // undo the other.
    applyOnTheKVMTab();
    EXPECT_TRUE(readUserConfig(fixture.folder.path().string())->pip_pbp.enable);
    EXPECT_EQ(monitor->vcp(0xF4)->current, 3);

    page.select(M::pippbp);
    fixture.drain();
    page.togglePIPPBPEnable();
    ASSERT_TRUE(fixture.apply(page));
    fixture.drain();
    EXPECT_EQ(monitor->vcp(0xF4)->current, 0);
    showPIPPBPAgain();
    EXPECT_FALSE(pip.tempIsPIPPBPEnable.get()) << "the switch shows off";
    applyOnTheKVMTab();
    EXPECT_FALSE(readUserConfig(fixture.folder.path().string())->pip_pbp.enable);
}

// Minimise, restore and close-to-tray hide and show the page; its capability refresh must not turn the
// applied Nimble KVM off.
TEST_F(MultiScreenPageModelTest, NimbleKVMStaysOnWhenThePageIsHiddenAndShown) {
    // This monitor lists 01 under F3, which the other KVM tests leave out. That value makes the
    // Nimble switch available, and it is what 0xF3 must hold once the switch is applied.
    open("vcp(F3(01 02 03))");
    page.select(M::kvm);
    page.toggleNimbleKVM();
    ASSERT_TRUE(fixture.apply(page));
    fixture.drain();
    EXPECT_EQ(monitor->vcp(0xF3)->current, 1);
    // The second round starts from whatever the first refresh left behind, so it catches a state
    // that survives one hide and show but not two. Each round must also leave Apply disabled,
    // because a refresh is not an edit.
    for (int round = 0; round < 2; ++round) {
        page.pageHidden();
        page.pageShown();
        fixture.drain();
        EXPECT_TRUE(page.isNimbleSwitchOn()) << round;
        EXPECT_TRUE(page.showsInstructions()) << round;
        EXPECT_FALSE(page.isApplyEnabled()) << round;
    }
    // Off and on again, then Apply: still automatic.
    page.toggleNimbleKVM();
    // Two toggles end on the value already applied. Apply must still succeed and leave 0xF3 at 1,
    // so passing through off must not leave anything behind.
    page.toggleNimbleKVM();
    ASSERT_TRUE(fixture.apply(page));
    fixture.drain();
    EXPECT_EQ(monitor->vcp(0xF3)->current, 1);
    // Kept as this monitor's own flag.
    const auto kvm = readUserConfig(fixture.folder.path().string())->kvm;
    // Nimble KVM was applied twice for the same monitor, and one entry is expected. A repeated
    // Apply therefore has to update the monitor's entry and not append another.
    ASSERT_EQ(kvm.nimble_kvm_monitors.size(), 1u);
    EXPECT_TRUE(kvm.nimble_kvm_monitors[0].nimble_kvm);
}

// Turning multi-frame on starts with layouts 0, 1 and 12 selected, which already fills the limit
// of three. Clicking 5 must then raise the alert and leave the selection untouched. The fixture
// joins message and button with a bar, so one string checks both.
TEST_F(MultiScreenPageModelTest, FavouritesAndTheLimitAlert) {
    open("vcp(10)");
    page.toggleMultiFrameEnable();
    page.clickLayout(5);
    EXPECT_EQ(alerts, std::vector<std::string>{
                          "You can only choose up to three, please cancel the unnecessary ones first|OK"});
    EXPECT_EQ(controller->multiFrameController->tempSelectedLayoutItems.get(),
              (std::set<std::int64_t>{0, 1, 12}));
    EXPECT_TRUE(fixture.logger->contains("[Tessaly] selectedItems:[0, 1, 12]"));
    // Clicking a selected layout takes it out, which frees a place: {0, 1, 12} becomes {0, 12},
    // and 5 now fits without a new alert, giving {0, 5, 12}.
    page.clickLayout(1);
    page.clickLayout(5);
    EXPECT_EQ(controller->multiFrameController->tempSelectedLayoutItems.get(),
              (std::set<std::int64_t>{0, 5, 12}));
}

TEST_F(MultiScreenPageModelTest, PIPPBPCards) {
    open("vcp(60(0F 11) F4(01 02 03))");
    page.select(M::pippbp);
    fixture.drain();
    // All nine cards are disabled while the switch is off, whatever the monitor offers. With the
    // switch on, the capability decides: F4 lists 01 to 03, so card 2, value 3, is enabled and
    // card 3, value 4, is not.
    for (std::int64_t i = 0; i < 9; ++i) EXPECT_FALSE(page.isPIPPBPCardEnabled(i)) << "switch off";
    page.togglePIPPBPEnable();
    EXPECT_TRUE(page.isPIPPBPCardEnabled(2));
    EXPECT_FALSE(page.isPIPPBPCardEnabled(3));
    page.clickPIPPBPCard(1);
    // The second click on the same card takes the selection back. No selection is held as -1,
    // because 0 is the index of a real card.
    page.clickPIPPBPCard(1);
    EXPECT_EQ(controller->pippbpController->tempSelectedItem.get(), -1);
    EXPECT_TRUE(fixture.logger->contains("[Tessaly] selectedItems:-1"));
}

TEST_F(MultiScreenPageModelTest, HotkeyTextFillsTheTranslatedFormat) {
    open("vcp(F3(02 03))");
    page.select(M::kvm);
    EXPECT_EQ(page.hotkeyText(), "Switch Hotkey\xEF\xBC\x9A");
    page.clickHotkeyKey(KVMHotkey::left);
    // The format comes from a translation, so the keys go wherever its %@ stands. A format without
    // the placeholder must come back unchanged and not fail or have the keys appended.
    EXPECT_EQ(page.hotkeyText("Hotkey: %@."), "Hotkey: Alt + Left.");
    EXPECT_EQ(page.hotkeyText("no argument"), "no argument");
}

// Two monitors of one model, the hotkey set for the first: the second's page says which monitor the
// hotkey switches, the first's says nothing more, and a hotkey changed on the page is the page's own.
TEST_F(MultiScreenPageModelTest, AHotkeySetForAnotherMonitorSaysWhichMonitorItSwitches) {
    fixture.writeConfig(
        R"({"multi_frame":{"enable":false,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":false,"hotkey":10,"monitor":{"serial":"SN-A12345","model":"NK27QG"}}})");
    // Builds two monitors that differ in nothing but the serial, so the serial alone can tell the
    // hotkey's owner from its namesake. The device is returned with the simulated monitor behind
    // it, and the bindings below keep both for the whole test.
    const auto deviceOf = [](const std::string& serial) {
        auto made = sdk::testing::makeMonitor(sdk::testing::monitorFacts("NK27QG", serial), "vcp(F3(02 03))",
                                              {{0xF3, {2, 3}}});
        return std::pair{std::make_shared<sdk::LumoraDevice>("NK27QG", serial, "NK27QG",
                                                             std::make_shared<sdk::ChannelCell>(made)),
                         made};
    };
    const auto [first, firstMonitor] = deviceOf("SN-A12345");
    const auto [second, secondMonitor] = deviceOf("SN-B67890");
    // The owner is recorded in the file only by serial and model. The page can name it with a full
    // title only if it finds that monitor among the connected devices.
    controller->kvmController->connectedDevices = {first, second};
    const auto show = [&](const sdk::LumoraDevicePtr& shown) {
        controller->setDevice(shown);
        page.pageShown();
        fixture.drain();
        page.select(M::kvm);
    };
    show(second);
    EXPECT_EQ(page.hotkeyText("%@"), "Alt + Left");
    EXPECT_EQ(page.hotkeyOwnerText(), "This hotkey switches " + sdk::deviceTitle(*first, {first, second}) +
                                          ", the monitor it was set for.");
    // The expected text above comes from the same deviceTitle call with both devices, so it would
    // match even if the title were the bare model name. Looking for the opening bracket proves
    // that something is added to tell the two apart.
    EXPECT_NE(page.hotkeyOwnerText().find("NK27QG ("), std::string::npos) << "named apart from its namesake";
    page.clickHotkeyKey(KVMHotkey::shift);
    EXPECT_EQ(page.hotkeyOwnerText(), "") << "a hotkey chosen here";
    // Leaving the KVM tab drops the Shift edit made on the second monitor. Otherwise the empty
    // text for the first could come from that edit and not from the first being the owner.
    page.select(M::multiFrame);
    show(first);
    EXPECT_EQ(page.hotkeyOwnerText(), "") << "the monitor the hotkey switches";
}

// A hand-edited file may hold a combination the page never makes: the page shows the keys that act.
TEST_F(MultiScreenPageModelTest, AStoredHotkeyIsShownAsTheCombinationThatActs) {
    struct Case {
        std::int64_t stored;
        const char* shown;
    };
    // Stored bits add up: 1 Super, 2 Alt, 4 Shift, 8 Left. A modifier alone still acts with Left,
    // so 2 reads the same as 10. A stored 8 stays plain Left; the Alt that a click on the page
    // adds is not added to a value from the file.
    const Case cases[] = {
        {1, "Super + Left"}, {2, "Alt + Left"}, {8, "Left"}, {10, "Alt + Left"}, {4, "Shift + Left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        fixture.writeConfig(
            R"({"multi_frame":{"enable":false,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},)"
            R"("kvm":{"nimble_kvm":false,"hotkey":)" +
            std::to_string(c.stored) + "}}");
        // The stored number becomes part of the monitor's name, for example NK27QG10 for 10, so no
        // round meets what the cache keeps from an earlier one. The file must be written before
        // this call, as opening is what brings its settings in.
        open("vcp(F3(02 03))", "NK27QG" + std::to_string(c.stored));
        page.select(M::kvm);
        EXPECT_EQ(page.hotkeyText("%@"), c.shown);
        const auto shown = controller->kvmController->tempHotkey.get();
        // Equal texts are not enough. The value shown and the value in effect may be different
        // numbers, such as 10 and 2, so both are turned into key records, whose keys and modifiers
        // must agree.
        EXPECT_EQ(hotkeyRecord(shown).keys, hotkeyRecord(controller->kvmController->kvmHotkey()).keys);
        EXPECT_EQ(hotkeyRecord(shown).modifiers,
                  hotkeyRecord(controller->kvmController->kvmHotkey()).modifiers);
        EXPECT_FALSE(page.isApplyEnabled()) << "showing it is no edit";
        page.select(M::multiFrame);
    }
}

TEST_F(MultiScreenPageModelTest, TheFAQOpensOnlyAnHttpsAddress) {
    struct Case {
        const char* supportSite;
        bool opens;
    } cases[] = {{"https://www.kavo.example", true},
                 {"http://www.kavo.example", false},
                 {"file://", false},
                 {"", false}};
    for (const Case& c : cases) {
        std::vector<std::string> opened;
        // A second page model on the same controller, with an opener that records the address
        // instead of starting a browser. It is built anew in each round because the address is
        // fixed when the model is made.
        MultiScreenPageModel links(
            controller, {},
            {faqAddress(c.supportSite),
             [&opened](const std::string& a, const std::function<void(const std::string&)>&) {
                 opened.push_back(a);
             },
             {}});
        EXPECT_EQ(links.openFAQ(), c.opens) << c.supportSite;
        // The return value alone would not prove that nothing was opened, so the opener's calls
        // are counted as well: one for the https site and none for a refused address.
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.supportSite;
    }
    EXPECT_EQ(faqAddress("https://www.kavo.example"), "https://www.kavo.example/support/FAQ/1050431");
}

TEST_F(MultiScreenPageModelTest, ConfirmingEmptyListsMarksTheChangeButKeepsTheSettings) {
    open("vcp(F4(01 02))", "Plain 27");
    page.select(M::pippbp);
    fixture.drain();
    auto& pip = *controller->pippbpController;
    // Set directly on the controller and not through the dialog. Since the value is not what empty
    // lists would yield, the check at the end can tell whether confirming overwrote it.
    pip.tempTavrinSettings.set({2, -1});
    page.openPIPPBPSettings();
    EXPECT_TRUE(pip.tavrinOptionsA.get().empty()) << "an unknown product line has no colour modes";
    page.confirmPIPPBPSettings();
    EXPECT_TRUE(page.isApplyEnabled());
    EXPECT_EQ(pip.tempTavrinSettings.get(), (TavrinSettings{2, -1}));
    // The page's Apply state and the controller's changed flag are separate. Confirming the dialog
    // enables Apply, though the controller records no change to the user's config.
    EXPECT_FALSE(pip.isUserConfigChanged);
}

// A session where no hotkey of ours hears the keys, and the desktop's own keyboard settings (simulated)
// can run the switch instead.
class KVMDesktopShortcutModelTest : public ::testing::Test {
protected:
    // Builds a new controller and page on each call, while the simulated shortcuts belong to the
    // fixture and live on. An entry written before the call is therefore found by it, and the
    // write count runs across several calls in one test.
    void open(bool desktopRunsShortcuts = true, bool watchesKeys = false) {
        ControllerServices services = fixture.services();
        services.desktopShortcuts = shortcuts;
        services.programPath = "/opt/Lumora Center/lumora-center";
        // The controller gets a function and not a fixed value, so the capabilities can be asked
        // for again later. The two flags are captured by value because the function outlives this
        // call.
        services.desktopCapabilities = [desktopRunsShortcuts, watchesKeys] {
            platform::DesktopCapabilities desktop;
            desktop.watchesGlobalKeys = watchesKeys;
            desktop.whyNoGlobalKeys =
                watchesKeys ? "" : "a Wayland compositor lets no program watch its keys";
            desktop.addsDesktopShortcuts = desktopRunsShortcuts;
            return desktop;
        };
        controller = MultiScreenController::create(services);
        page = std::make_unique<MultiScreenPageModel>(controller, AlertPresenter{});
        controller->setDevice(testing::simulatedDevice("NK27QG", "vcp(F3(02 03))", {{0xF3, {2, 3}}}).first);
        page->pageShown();
        page->select(MultiScreenMode::kvm);
        // Selecting the KVM tab queues the read of the desktop's entry where the page offers one.
        // After this drain a test starts with the read finished.
        fixture.drain();
    }
    const KVMShortcutState& state() const { return controller->kvmController->desktopShortcut->state.get(); }

    testing::TessalyFixture fixture;
    std::shared_ptr<platform::SimulatedDesktopShortcuts> shortcuts =
        std::make_shared<platform::SimulatedDesktopShortcuts>();
    std::shared_ptr<MultiScreenController> controller;
    std::unique_ptr<MultiScreenPageModel> page;
    // Program and argument are separate elements, so the space in the path needs no quotes here;
    // quotes appear only in the command line shown to the user. The path must stay the same as
    // programPath in open().
    const std::vector<std::string> switchCommand{"/opt/Lumora Center/lumora-center", "--kvm-switch"};
};

TEST_F(KVMDesktopShortcutModelTest, WrittenOnceWithTheChosenKeysAndUpdatedOnANewCombination) {
    open();
    EXPECT_TRUE(page->offersKVMDesktopShortcut());
    EXPECT_TRUE(page->areHotkeyKeysEnabled());
    EXPECT_EQ(page->kvmSwitchCommandLine(), "\"/opt/Lumora Center/lumora-center\" --kvm-switch");
    auto line = page->kvmDesktopShortcut();
    EXPECT_EQ(line.status,
              "Not in the desktop's keyboard settings yet: Add to Keyboard Settings adds \"Lumora Center: "
              "switch KVM source\" with the combination chosen below.");
    EXPECT_EQ(line.button, "Add to Keyboard Settings");
    EXPECT_FALSE(line.buttonEnabled) << "no combination chosen";
    // Called although the button is disabled: the model has to refuse by itself when no
    // combination is chosen, and the write count of 0 shows that it did.
    page->addKVMDesktopShortcut();
    fixture.drain();
    EXPECT_EQ(shortcuts->writeCount(), 0);

    page->clickHotkeyKey(KVMHotkey::left);  // Alt + Left
    ASSERT_TRUE(page->kvmDesktopShortcut().buttonEnabled);
    page->addKVMDesktopShortcut();
    EXPECT_EQ(page->kvmDesktopShortcut().status, "Writing the desktop's keyboard settings\xE2\x80\xA6");
    EXPECT_FALSE(page->kvmDesktopShortcut().buttonEnabled) << "one write at a time";
    fixture.drain();
    EXPECT_EQ(shortcuts->writeCount(), 1);
    const auto written = shortcuts->find(kKVMShortcutId);
    ASSERT_TRUE(written.stored);
    EXPECT_EQ(written.stored->shortcut,
              (platform::DesktopShortcut{
                  "Lumora Center: switch KVM source", switchCommand, {platform::key_flags::option, "Left"}}));
    line = page->kvmDesktopShortcut();
    EXPECT_EQ(line.status,
              "In the desktop's keyboard settings: Alt + Left. Change or remove it in the desktop's keyboard "
              "settings.");
    EXPECT_EQ(line.button, "Update Keyboard Settings");
    EXPECT_FALSE(line.buttonEnabled) << "the desktop holds this combination already";
    EXPECT_TRUE(
        fixture.logger->contains("[Tessaly] KVM shortcut: \"Alt + Left\" runs \"/opt/Lumora "
                                 "Center/lumora-center\" --kvm-switch in the desktop's keyboard settings"));

    // The click adds Super to the chosen Alt + Left instead of replacing it. That differs from
    // what the desktop holds, so a second write under the same id is allowed.
    page->clickHotkeyKey(KVMHotkey::command);  // Alt + Super + Left
    page->addKVMDesktopShortcut();
    fixture.drain();
    EXPECT_EQ(shortcuts->writeCount(), 2);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // beginning of the status and leaves out the advice that follows.
    EXPECT_EQ(
        page->kvmDesktopShortcut().status.rfind("In the desktop's keyboard settings: Alt + Super + Left.", 0),
        0u);

    // Shown again: read anew, and what the user set in the desktop's settings meanwhile is what shows.
    page->select(MultiScreenMode::multiFrame);
    // Written straight to the simulated desktop, past the page, as a user changing the entry in
    // the desktop's settings would do. The page can learn of it only by reading again.
    shortcuts->write(
        kKVMShortcutId,
        {"Lumora Center: switch KVM source", switchCommand, {platform::key_flags::shift, "Left"}});
    page->select(MultiScreenMode::kvm);
    EXPECT_EQ(state().phase, KVMShortcutState::Phase::reading) << "read on the settings queue, not here";
    fixture.drain();
    EXPECT_EQ(page->kvmDesktopShortcut().status.rfind("In the desktop's keyboard settings: Shift + Left.", 0),
              0u);
}

TEST_F(KVMDesktopShortcutModelTest, AnotherInstallationsEntryAndAFailedWriteAreSaidAndCanBeMended) {
    shortcuts->write(kKVMShortcutId,
                     {"KVM", {"/old/lumora-center", "--kvm-switch"}, {platform::key_flags::option, "Left"}});
    open();
    page->clickHotkeyKey(KVMHotkey::left);  // the same keys as the desktop's
    auto line = page->kvmDesktopShortcut();
    EXPECT_EQ(
        line.status,
        "In the desktop's keyboard settings: Alt + Left. It runs /old/lumora-center --kvm-switch, not this "
        "installation's switch. Change or remove it in the desktop's keyboard settings.");
    // The keys already match, but the command belongs to another installation. The button must
    // compare the whole entry, since with the keys alone the foreign command could never be
    // replaced from here.
    EXPECT_TRUE(line.buttonEnabled);

    shortcuts->failWith("dconf did not answer");
    page->addKVMDesktopShortcut();
    fixture.drain();
    line = page->kvmDesktopShortcut();
    EXPECT_EQ(line.status,
              "The desktop's keyboard settings could not be changed or read: dconf did not answer.");
    EXPECT_TRUE(line.buttonEnabled) << "a failed write may be tried again";
    EXPECT_TRUE(fixture.logger->contains(
        "[Tessaly] KVM shortcut: could not write the desktop's keyboard settings: dconf did not answer"));
    // A failed write must not wipe the entry that was read earlier. The state keeps it next to the
    // error.
    EXPECT_EQ(state().stored->shortcut.command,
              (std::vector<std::string>{"/old/lumora-center", "--kvm-switch"}))
        << "what was known of the entry stays";

    shortcuts->failWith("");
    page->addKVMDesktopShortcut();
    fixture.drain();
    EXPECT_EQ(shortcuts->find(kKVMShortcutId).stored->shortcut.command, switchCommand);
    EXPECT_FALSE(page->kvmDesktopShortcut().buttonEnabled);
}

TEST_F(KVMDesktopShortcutModelTest, OfferedOnlyWhereNoHotkeyHearsTheKeysAndTheDesktopRunsShortcuts) {
    struct Case {
        bool desktopRunsShortcuts;
        bool watchesKeys;
        bool offered;
        bool keysEnabled;
    };
    // Read each row as runs shortcuts, watches keys, offered, keys enabled. The offer needs the
    // first without the second; the keys are enabled when either holds. With both true, for
    // example, nothing is offered because the hotkey hears the keys itself, yet the keys can be
    // chosen.
    for (const Case c : {Case{true, false, true, true}, Case{false, false, false, false},
                         Case{true, true, false, true}, Case{false, true, false, true}}) {
        SCOPED_TRACE(std::to_string(c.desktopRunsShortcuts) + std::to_string(c.watchesKeys));
        open(c.desktopRunsShortcuts, c.watchesKeys);
        EXPECT_EQ(page->offersKVMDesktopShortcut(), c.offered);
        EXPECT_EQ(page->areHotkeyKeysEnabled(), c.keysEnabled);
        EXPECT_EQ(state().phase,
                  c.offered ? KVMShortcutState::Phase::known : KVMShortcutState::Phase::unknown)
            << "the desktop's settings are read only where the page offers them";
        // Every row tries to write, even where nothing is offered. The four rounds share one
        // simulated desktop, so the total of 1 after the loop means that only the first row's call
        // got through.
        page->clickHotkeyKey(KVMHotkey::left);
        page->addKVMDesktopShortcut();
        fixture.drain();
    }
    EXPECT_EQ(shortcuts->writeCount(), 1) << "written only where offered";
}

// The desktop's portal answers while the KVM tab is shown, and GNOME's own shortcuts serve the hotkey:
// the desktop's entry is read then, as when the tab is shown.
TEST_F(KVMDesktopShortcutModelTest, ReadOnceTheDesktopOffersItsShortcutsAfterTheTabWasShown) {
    ControllerServices services = fixture.services();
    services.desktopShortcuts = shortcuts;
    services.programPath = "/opt/Lumora Center/lumora-center";
    // The flag is shared with the capabilities function, so the test can change the desktop's
    // answer after the controller was built. That is why the setup is written out here and open(),
    // whose answers are fixed, is not used.
    auto answered = std::make_shared<bool>(false);
    services.desktopCapabilities = [answered] {
        platform::DesktopCapabilities desktop;
        desktop.watchesGlobalKeys = false;
        desktop.addsDesktopShortcuts = *answered;
        desktop.whyNoGlobalKeys = *answered ? "a Wayland compositor lets no program watch its keys"
                                            : platform::kPortalNotAnsweredYet;
        return desktop;
    };
    controller = MultiScreenController::create(services);
    page = std::make_unique<MultiScreenPageModel>(controller, AlertPresenter{});
    controller->setDevice(testing::simulatedDevice("NK27QG", "vcp(F3(02 03))", {{0xF3, {2, 3}}}).first);
    page->pageShown();
    page->select(MultiScreenMode::kvm);
    fixture.drain();
    EXPECT_FALSE(page->offersKVMDesktopShortcut());
    EXPECT_EQ(state().phase, KVMShortcutState::Phase::unknown);

    *answered = true;
    // The tab stays selected throughout, so this call alone must make the page ask for the
    // capabilities again and start the read. The drain after it finishes that read, and nothing
    // may be written.
    page->desktopCapabilitiesChanged();
    fixture.drain();
    EXPECT_TRUE(page->offersKVMDesktopShortcut());
    EXPECT_EQ(state().phase, KVMShortcutState::Phase::known);
    EXPECT_EQ(shortcuts->writeCount(), 0);
}

// The desktop's binder of hotkeys as a portal answers: the trigger it grants, or a refusal.
class AnsweringGlobalShortcuts final : public platform::GlobalShortcuts {
public:
    std::string binderName() const override { return "the desktop's GlobalShortcuts portal"; }
    platform::GlobalShortcutsAnswer bind(
        const std::vector<platform::GlobalShortcutRequest>& shortcuts) override {
        // Each call is recorded before anything can return, so refused and empty requests count
        // too. An empty list is answered first, because the grant below reads the first element.
        // Only that first shortcut is granted, under its own id.
        asked.push_back(shortcuts);
        if (shortcuts.empty()) return {};
        if (!refusal.empty()) return {{}, refusal};
        return {{{shortcuts[0].id, granted}}, {}};
    }
    void setActivationHandler(std::shared_ptr<platform::DispatchQueue>,
                              std::function<void(const std::string&)> handler) override {
        // The queue passed in is not used: a test calls the stored handler directly, in place of
        // the desktop, and then drains the fixture to let the switch run.
        activated = std::move(handler);
    }

    // Differs from the Alt + Left that the tests ask for, so a status naming this trigger must
    // come from the desktop's answer and not from the page's own choice.
    std::string granted = "Alt+Super+Left";
    std::string refusal;
    std::vector<std::vector<platform::GlobalShortcutRequest>> asked;
    std::function<void(const std::string&)> activated;
};

// Shows the page's KVM tab for one connected NK27QG that answers 0xF3; what it returns keeps the
// simulated monitor.
auto showKVMTabOfAnNK27QG(MultiScreenController& controller, MultiScreenPageModel& page,
                          testing::TessalyFixture& fixture) {
    auto simulated = testing::simulatedDevice("NK27QG", "vcp(F3(02 03))", {{0xF3, {2, 3}}});
    controller.setDevice(simulated.first);
    controller.kvmController->connectedDevices = {simulated.first};
    page.pageShown();
    page.select(MultiScreenMode::kvm);
    fixture.drain();
    return simulated;
}

TEST(KVMGlobalShortcutModelTest, TheDesktopsAnswerIsSaidWhereItBindsTheHotkey) {
    testing::TessalyFixture fixture;
    auto binder = std::make_shared<AnsweringGlobalShortcuts>();
    ControllerServices services = fixture.services();
    services.globalShortcuts = binder;
    services.desktopShortcuts = std::make_shared<platform::SimulatedDesktopShortcuts>();
    services.desktopCapabilities = [] {
        platform::DesktopCapabilities desktop;
        desktop.watchesGlobalKeys = false;
        desktop.bindsGlobalShortcuts = true;
        desktop.addsDesktopShortcuts = true;  // GNOME's own shortcuts as well: the portal comes first
        return desktop;
    };
    auto controller = MultiScreenController::create(services);
    MultiScreenPageModel page(controller, AlertPresenter{});
    const auto [device, monitor] = showKVMTabOfAnNK27QG(*controller, page, fixture);
    EXPECT_FALSE(page.offersKVMDesktopShortcut());
    EXPECT_TRUE(page.areHotkeyKeysEnabled());
    EXPECT_EQ(page.kvmGlobalShortcutStatus(),
              "The desktop binds the combination chosen below for this program once it is applied.");

    page.clickHotkeyKey(KVMHotkey::left);  // Option + Left
    page.apply();
    EXPECT_EQ(page.kvmGlobalShortcutStatus(), "Asking the desktop to bind the hotkey\xE2\x80\xA6");
    fixture.drain();
    // Exactly one request, made by the apply: showing the page with no hotkey chosen must not ask
    // the desktop for anything.
    ASSERT_EQ(binder->asked.size(), 1u);
    EXPECT_EQ(binder->asked[0][0].preferred, (platform::ShortcutKeys{platform::key_flags::option, "Left"}));
    EXPECT_EQ(
        page.kvmGlobalShortcutStatus(),
        "The desktop binds the switch to Alt+Super+Left. Change it in the desktop's keyboard settings.");

    // Calling an empty std::function throws, so the test stops here if the controller never
    // registered its handler. Activating the id must then take the monitor to 3, one of the two
    // values, 02 and 03, that it offers.
    ASSERT_TRUE(binder->activated);
    binder->activated(kKVMGlobalShortcutId);
    fixture.drain();
    EXPECT_EQ(monitor->vcp(sdk::vcp::kKVMMode)->current, 3);

    binder->refusal = "the desktop refused the shortcut (BindShortcuts)";
    page.clickHotkeyKey(KVMHotkey::shift);  // Option + Shift + Left
    page.apply();
    fixture.drain();
    EXPECT_EQ(page.kvmGlobalShortcutStatus(),
              "The desktop did not bind the hotkey: the desktop refused the shortcut (BindShortcuts). Apply "
              "tries again.");
}

// Where the hotkey service binds the keys itself (KDE's global shortcuts): the line says nothing until
// the desktop refuses the combination, then says it as for the portal's refusal; a combination bound
// clears it. The portal's path is not asked.
TEST(KVMGlobalShortcutModelTest, TheKeySourcesRefusalIsSaidWhereTheKeysAreWatched) {
    testing::TessalyFixture fixture;
    auto binder = std::make_shared<AnsweringGlobalShortcuts>();
    ControllerServices services = fixture.services();
    services.globalShortcuts = binder;
    services.desktopCapabilities = [] { return platform::DesktopCapabilities{}; };  // watches the keys
    auto controller = MultiScreenController::create(services);
    MultiScreenPageModel page(controller, AlertPresenter{});
    const auto kept = showKVMTabOfAnNK27QG(*controller, page, fixture);
    EXPECT_EQ(page.kvmGlobalShortcutStatus(), "");

    const platform::KeyCombination optionLeft{123, platform::key_flags::option};
    // Refuses this one combination and has to be set before the apply that asks for it. The later
    // combination with Shift is not affected, which lets the same test show the message being
    // cleared.
    fixture.keys->refuseBinding(optionLeft, "another KDE shortcut holds Alt+Left");
    page.clickHotkeyKey(KVMHotkey::left);  // Option + Left
    page.apply();
    fixture.drain();
    EXPECT_EQ(page.kvmGlobalShortcutStatus(),
              "The desktop did not bind the hotkey: another KDE shortcut holds Alt+Left. Apply tries again.");
    EXPECT_EQ(fixture.logger->count("was refused: another KDE shortcut holds Alt+Left"), 1);

    page.clickHotkeyKey(KVMHotkey::shift);  // Option + Shift + Left, which nothing else holds
    page.apply();
    fixture.drain();
    EXPECT_EQ(page.kvmGlobalShortcutStatus(), "");
    EXPECT_TRUE(binder->asked.empty());
}

// The desktop's portal answers after the page was used: the combination applied meanwhile is bound once
// the desktop binds hotkeys, and only once.
TEST(KVMGlobalShortcutModelTest, TheCombinationAppliedBeforeThePortalAnsweredIsBoundOnceItDid) {
    testing::TessalyFixture fixture;
    auto binder = std::make_shared<AnsweringGlobalShortcuts>();
    ControllerServices services = fixture.services();
    services.globalShortcuts = binder;
    services.desktopShortcuts = std::make_shared<platform::SimulatedDesktopShortcuts>();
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
    MultiScreenPageModel page(controller, AlertPresenter{});
    const auto kept = showKVMTabOfAnNK27QG(*controller, page, fixture);
    page.clickHotkeyKey(KVMHotkey::left);
    page.apply();
    fixture.drain();
    // The hotkey is applied, but the desktop does not bind shortcuts yet, so the binder must not
    // be asked. The combination has to be remembered until the capabilities change.
    EXPECT_TRUE(binder->asked.empty());

    const auto before = platform::desktopCapabilities();
    *answered = true;
    // Sets the same value again, purely for the notice that goes with it; the new answer comes
    // from the services' own function, which now sees the flag. The process-wide capabilities thus
    // end as they were for other tests.
    platform::setDesktopCapabilities(before);  // the services say so as they take the answer
    fixture.drain();
    ASSERT_EQ(binder->asked.size(), 1u);
    EXPECT_EQ(binder->asked[0][0].preferred, (platform::ShortcutKeys{platform::key_flags::option, "Left"}));
    EXPECT_EQ(
        page.kvmGlobalShortcutStatus(),
        "The desktop binds the switch to Alt+Super+Left. Change it in the desktop's keyboard settings.");
    // A further notice with nothing changed must not bind again, so the count stays at 1.
    // Otherwise each notice would ask the desktop once more for a combination it already granted.
    platform::setDesktopCapabilities(before);
    fixture.drain();
    EXPECT_EQ(binder->asked.size(), 1u);
}

}  // namespace
}  // namespace lumora::multimonitor
