/*
 * Drives the multi-screen page as a user would, by clicking its real widgets over a simulated
 * monitor, and checks what reaches the controllers, the config file, the desktop and the screen. A
 * test first prepares the config file and the services, then opens the page from a capability
 * string, picks a tab and clicks. The capability string decides which tabs, cards and switches are
 * usable. Work is queued on the fixture's main queue, so it is drained after opening, after a tab
 * change and after Apply before results are read. Many tests repeat in three looks and save
 * pictures that are also searched for unpainted pixels.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "lumora/platform/desktop_capabilities.h"
#include "lumora/platform/gnome/gnome_custom_shortcuts.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/switch_button.h"
#include "lumora/uikit/theme_environment.h"
#include "page_test_support.h"
#include "pages/multi_screen_view.h"
#include "pages/page_looks.h"
#include "pages/page_widgets.h"
#include "tessaly_fixture.h"

namespace lumora::multimonitor {
namespace {

using M = MultiScreenMode;
using T = ThemeManager;

// Velmor leaves the switch and shares the final return, so the function returns a key on every
// path while the switch still names each look.
const sdk::ThemeKey& keyOf(T theme) {
    switch (theme) {
        case T::QOR:
            return sdk::ThemeKey::qorTheme;
        case T::Standard:
            return sdk::ThemeKey::standardTheme;
        case T::Velmor:
            break;
    }
    return sdk::ThemeKey::velmorTheme;
}

// The host's page colour under each look, for the pictures.
QColor pageBackground(T theme) {
    return theme == T::Standard ? QColor("#F5F6F8") : theme == T::QOR ? QColor("#0E0E0E") : QColor("#15181E");
}

const char* lookName(T theme) {
    return theme == T::QOR ? "qor" : theme == T::Standard ? "standard" : "velmor";
}

// The F4 list leaves out 04 on purpose. Cards are numbered from 0 and values from 1, so card 3 is
// the one without a value, while cards 4 and 6 stand for the offered 05 and 07.
constexpr const char* kAllModes = "vcp(10 60(0F 11 12) F3(01 02 03) F4(01 02 03 05 07))";

class ModePagesTest : public ::testing::Test {
protected:
    // Qt widgets need an application object, so it is made once before any test of the suite
    // builds a page.
    static void SetUpTestSuite() { testing::ensureApplication(); }

    // The root page over a monitor of these capabilities, shown and settled.
    MultiScreenView& open(const std::string& capabilities, T theme = T::Velmor,
                          const std::string& name = "NK27QG",
                          std::string supportSite = "https://www.kavo.example") {
        themes.selectTheme(keyOf(theme));
        // The starting values that tests compare with: 0xF3 reads 2, and 0xF4 reads 7, which the
        // PIP/PBP page shows as selected card 6.
        auto [d, m] = testing::simulatedDevice(
            name, capabilities,
            {{0xF3, {2, 3}}, {0xF4, {7, 7}}, {0xF5, {0x0F11, 0xFFFF}}, {0xF6, {0, 0xFFFF}}});
        monitor = m;
        ControllerServices services = fixture.services();
        // The hook changes a copy of the services, and only before the controller is created from
        // it. Setting adjustServices after open has no effect on the page already shown.
        if (adjustServices) adjustServices(services);
        controller = MultiScreenController::create(
            services, [this](const std::filesystem::path& target, const std::string& contents) {
                // Attempts are counted before the failure switch is looked at, so a refused write
                // still raises writes.
                ++writes;
                if (!fileWritable) return false;
                std::ofstream(target, std::ios::binary | std::ios::trunc) << contents;
                return true;
            });
        controller->setDevice(d);
        // Another open in the same test replaces the monitor, the controller and the view, so page
        // references taken earlier must be fetched again. The alerts, opened and writes records
        // carry on and are not reset here.
        view = std::make_unique<MultiScreenView>(
            controller, theme, bundle, themes,
            [this](const std::string& message, const std::string& button) {
                alerts.push_back(message + "|" + button);
            },
            PageLinks{faqAddress(supportSite),
                      [this](const std::string& address, const std::function<void(const std::string&)>&) {
                          opened.push_back(address);
                      },
                      {}});
        view->show();
        // Runs what opening the page has queued, so that tests start from a settled page.
        fixture.drain();
        return *view;
    }

    // A file that has PIP/PBP switched on, so that the cards take taps from the start.
    void enablePIPPBPInFile() const {
        // Must run before open, since the page's starting values come from the file. The 6 here
        // agrees with the monitor's 0xF4 value of 7, so file and monitor name the same card.
        fixture.writeConfig(
            R"({"multi_frame":{"enable":false,"selected_items":[0,1,12]},"pip_pbp":{"enable":true,)"
            R"("selected_items":6},"kvm":{"nimble_kvm":false,"hotkey":0}})");
    }

    // The page's picture, which must leave no pixel of its own region unpainted.
    void expectPicture(const std::string& fileName, T theme) const {
        const testing::Picture picture =
            testing::takePicture(*view, fileName, pageBackground(theme), testing::modePageRegion(*view));
        EXPECT_TRUE(picture.saved) << fileName;
        if (picture.unpainted) {
            // Names the widget class under the first unpainted point, which tells where to look.
            // With no child there, the page itself is the one that left the gap.
            QWidget* under = view->childAt(*picture.unpainted);
            ADD_FAILURE() << fileName << ": nothing paints (" << picture.unpainted->x() << ", "
                          << picture.unpainted->y() << "), over "
                          << (under != nullptr ? under->metaObject()->className() : "the page");
        }
    }

    void choose(M mode) {
        // The enum value is used as the tab's index, so the order of the tabs must follow the
        // order of MultiScreenMode.
        view->tabs()[static_cast<std::size_t>(mode)]->click();
        fixture.drain();
    }

    testing::TessalyFixture fixture;
    platform::MemoryUserDefaults defaults;
    // The theme environment is built on defaults, so defaults has to be declared before it.
    sdk::ThemeEnvironment themes{defaults};
    sdk::BundlePtr bundle = std::make_shared<const sdk::Bundle>(TESSALY_RESOURCES);
    std::shared_ptr<platform::SimulatedMonitor> monitor;
    std::shared_ptr<MultiScreenController> controller;
    std::unique_ptr<MultiScreenView> view;
    // Each entry is the message and the button's text joined by a bar, so one comparison checks
    // both.
    std::vector<std::string> alerts;
    std::vector<std::string> opened;
    int writes = 0;
    bool fileWritable = true;
    // What a test changes of the controllers' services before the page opens.
    std::function<void(ControllerServices&)> adjustServices;
};

TEST_F(ModePagesTest, TabsFollowTheMonitorsFlags) {
    // With no F4 in the capabilities the middle tab, PIP/PBP, is hidden. The F3 list brings the
    // KVM tab, and Multi Frame shows in both cases.
    open("vcp(F3(02 03))");
    EXPECT_FALSE(view->tabs()[0]->isHidden());
    EXPECT_TRUE(view->tabs()[1]->isHidden());
    EXPECT_FALSE(view->tabs()[2]->isHidden());
    EXPECT_EQ(view->size(), QSize(1040, 788));
    EXPECT_EQ(view->modeArea()->parentWidget()->size(), QSize(968, 430));

    open(kAllModes, T::Velmor, "NK32QG");
    for (auto* tab : view->tabs()) EXPECT_FALSE(tab->isHidden());
}

TEST_F(ModePagesTest, ApplyFollowsTheEditsOfTheShownPageAndSavesOncePerPress) {
    open("vcp(F3(02 03))");
    EXPECT_FALSE(view->applyButton()->isEnabled()) << "nothing pending at open";
    choose(M::kvm);
    KVMView& kvm = *view->kvmView();
    kvm.keys()[2]->click();  // Shift
    EXPECT_TRUE(view->applyButton()->isEnabled());
    // One modifier is enough: the page completes it with Left. The escaped bytes are a full-width
    // colon in UTF-8.
    EXPECT_EQ(kvm.hotkeyText()->text().toStdString(), "Switch Hotkey\xEF\xBC\x9AShift + Left");
    choose(M::multiFrame);
    EXPECT_FALSE(view->applyButton()->isEnabled()) << "switching tab drops the edit";

    choose(M::kvm);
    // The dropped edit leaves no combination behind, so only the label and its colon remain.
    EXPECT_EQ(kvm.hotkeyText()->text().toStdString(), "Switch Hotkey\xEF\xBC\x9A");
    kvm.keys()[3]->click();  // Left: Option + Left
    // Choosing the arrow first makes the page add Option, shown as Alt. The literal is split
    // because A is a hexadecimal digit: written in one piece, the escape would run on into the
    // word Alt.
    EXPECT_EQ(kvm.hotkeyText()->text().toStdString(),
              "Switch Hotkey\xEF\xBC\x9A"
              "Alt + Left");
    view->applyButton()->click();
    fixture.drain();
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(view->applyButton()->isEnabled());
    view->applyButton()->click();
    EXPECT_EQ(writes, 1) << "a disabled Apply saves nothing";
}

// Where the keys are watched and KDE's global shortcuts bind them: the status line shows only KDE's
// refusal, under the hotkey's title.
TEST_F(ModePagesTest, TheDesktopsRefusalOfTheWatchedKeysIsShownOnThePage) {
    // Default capabilities stand in for a desktop where the keys are watched, whatever desktop the
    // test itself runs on.
    adjustServices = [](ControllerServices& services) {
        services.desktopCapabilities = [] { return platform::DesktopCapabilities{}; };
    };
    // The refused combination is the one that the click on key 3 chooses below; a refusal of
    // another one would never show.
    fixture.keys->refuseBinding({123, platform::key_flags::option}, "another KDE shortcut holds Alt+Left");
    open("vcp(F3(02 03))");
    choose(M::kvm);
    ASSERT_NE(view->kvmView()->globalShortcutStatus(), nullptr);
    EXPECT_TRUE(view->kvmView()->globalShortcutStatus()->isHidden()) << "nothing to say before a refusal";
    view->kvmView()->keys()[3]->click();  // Option + Left
    view->applyButton()->click();
    fixture.drain();
    // The root page builds its mode page anew on Apply.
    QLabel* status = view->kvmView()->globalShortcutStatus();
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isHidden());
    // The service's reason is placed unchanged between the page's own two sentences.
    EXPECT_EQ(status->text().toStdString(),
              "The desktop did not bind the hotkey: another KDE shortcut holds Alt+Left. Apply tries again.");
}

TEST_F(ModePagesTest, ApplyStaysEnabledWhenTheFileIsNotWritten) {
    open("vcp(F3(02 03))");
    choose(M::kvm);
    view->kvmView()->keys()[0]->click();
    // The first press tries the write and fails, so writes is 1 and the edit stays pending. The
    // second press needs no new edit: it writes the same values, writes becomes 2 and Apply goes
    // grey.
    fileWritable = false;
    view->applyButton()->click();
    fixture.drain();
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(view->applyButton()->isEnabled());
    fileWritable = true;
    view->applyButton()->click();
    fixture.drain();
    EXPECT_EQ(writes, 2);
    EXPECT_FALSE(view->applyButton()->isEnabled());
}

TEST_F(ModePagesTest, WithoutAutomaticSwitchingTheSwitchIsOffAndTheFileCannotTurnItOn) {
    // The file asks for automatic switching, but the monitor opened below lists only 02 and 03 for
    // F3. The monitor's list has to win over the file.
    fixture.writeConfig(
        R"({"multi_frame":{"enable":false,"selected_items":[0]},"pip_pbp":{"enable":false,"selected_items":-1},)"
        R"("kvm":{"nimble_kvm":true,"hotkey":10}})");
    open("vcp(F3(02 03))");
    choose(M::kvm);
    KVMView& kvm = *view->kvmView();
    EXPECT_FALSE(kvm.nimbleSwitch()->isEnabled());
    EXPECT_FALSE(kvm.nimbleSwitch()->style().buttonState);
    EXPECT_FALSE(kvm.hotkeyChoice()->isHidden());
    EXPECT_TRUE(kvm.instructions()->isHidden());
    kvm.nimbleSwitch()->click();
    EXPECT_FALSE(view->applyButton()->isEnabled()) << "a disabled switch changes nothing";
    kvm.keys()[1]->click();  // Command
    view->applyButton()->click();
    fixture.drain();
    // The mode is still the 2 that the monitor started with, even after Apply.
    EXPECT_EQ(monitor->vcp(0xF3)->current, 2) << "never switched to automatic";
    EXPECT_FALSE(controller->kvmController->isKVMEnable());
    // The stored hotkey was 10, and the click on Command adds its 1, which makes 11. The other
    // keys of the file's combination are kept.
    EXPECT_EQ(readUserConfig(fixture.folder.path().string())->kvm.hotkey, 11);
}

TEST_F(ModePagesTest, AutomaticSwitchingShowsTheInstructionsAndTheSecureFAQLink) {
    open("vcp(F3(01 02 03))");
    choose(M::kvm);
    KVMView& kvm = *view->kvmView();
    EXPECT_TRUE(kvm.nimbleSwitch()->isEnabled());
    // The instructions and the hotkey choice take turns: one is hidden whenever the other is
    // shown, and the switch goes back and forth without Apply.
    kvm.nimbleSwitch()->click();
    EXPECT_TRUE(kvm.nimbleSwitch()->style().buttonState);
    EXPECT_FALSE(kvm.instructions()->isHidden());
    EXPECT_TRUE(kvm.hotkeyChoice()->isHidden());
    kvm.faqLink()->click();
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.kavo.example/support/FAQ/1050431"});
    kvm.nimbleSwitch()->click();
    EXPECT_FALSE(kvm.hotkeyChoice()->isHidden());

    // The same page with a plain http support site. The record of opened addresses is cleared
    // because open keeps it, and the https address from above would otherwise still be in it.
    open("vcp(F3(01 02 03))", T::Velmor, "NK27QG", "http://www.kavo.example");
    opened.clear();
    choose(M::kvm);
    view->kvmView()->nimbleSwitch()->click();
    view->kvmView()->faqLink()->click();
    EXPECT_TRUE(opened.empty()) << "only an https address opens";
    EXPECT_TRUE(fixture.logger->contains(
        "[Tessaly] openFAQ: refused the address http://www.kavo.example/support/FAQ/1050431"));
}

// A GNOME session without a global hotkey: the switch goes into GNOME's custom shortcuts (a keyfile of
// the test's own beside a shortcut of the user's), and the page shows what GNOME keeps.
TEST_F(ModePagesTest, TheSwitchGoesIntoGnomesKeyboardSettingsAndThePageShowsWhatIsThere) {
    platform::TemporaryFolder settings{"kvm-gnome-settings"};
    const std::filesystem::path keyfile = settings.path() / "keyfile";
    // The user's shortcut needs both parts: its path in the custom-keybindings list and its own
    // section. It is there to show that adding ours neither replaces nor changes it.
    std::ofstream(keyfile) << "[org/gnome/settings-daemon/plugins/media-keys]\n"
                              "custom-keybindings=['/org/gnome/settings-daemon/plugins/media-keys/"
                              "custom-keybindings/custom0/']\n\n"
                              "[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0]\n"
                              "name='Terminal'\ncommand='gnome-terminal'\nbinding='<Control><Alt>t'\n";
    const auto gnome = platform::GnomeCustomShortcuts::openKeyfile(keyfile.string());
    ASSERT_TRUE(gnome) << "scripts/setup installs GNOME's custom shortcut schemas";
    adjustServices = [gnome](ControllerServices& services) {
        services.desktopShortcuts = gnome;
        // The space in the path is deliberate: the stored command line must come out with the
        // program in quotes.
        services.programPath = "/opt/Lumora Center/lumora-center";
        services.desktopCapabilities = [] {
            platform::DesktopCapabilities desktop;
            desktop.watchesGlobalKeys = false;
            desktop.whyNoGlobalKeys =
                "a Wayland compositor lets no program watch or take other programs' keys";
            return desktop;
        };
    };
    const std::string place =
        " Change or remove it in GNOME Settings \xE2\x86\x92 Keyboard \xE2\x86\x92 Custom Shortcuts.";
    // Velmor has to stay first. Its pass adds and updates the shortcut, and the two later looks
    // only read back what it left in the keyfile and the config file.
    for (const T theme : {T::Velmor, T::QOR, T::Standard}) {
        SCOPED_TRACE(lookName(theme));
        open("vcp(F3(02 03))", theme);
        choose(M::kvm);
        // The root page builds its mode page anew as it changes (Apply included): asked each time.
        const auto kvm = [this] { return view->kvmView(); };
        ASSERT_NE(kvm()->addShortcutButton(), nullptr);
        for (auto* key : kvm()->keys()) EXPECT_TRUE(key->isEnabled()) << "the desktop binds the combination";
        if (theme == T::Velmor) {
            // Searching backwards from position 0 can match only at the start, so this checks the
            // beginning of the text and leaves the rest of the sentence open.
            EXPECT_EQ(kvm()->shortcutStatus()->text().toStdString().rfind(
                          "Not in the desktop's keyboard settings yet", 0),
                      0u);
            EXPECT_FALSE(kvm()->addShortcutButton()->isEnabled()) << "no combination chosen yet";
            kvm()->keys()[3]->click();  // Left: Alt + Left
            kvm()->addShortcutButton()->click();
            fixture.drain();
            EXPECT_EQ(kvm()->shortcutStatus()->text().toStdString(),
                      "In the desktop's keyboard settings: Alt + Left." + place);
            EXPECT_EQ(kvm()->addShortcutButton()->text().toStdString(), "Update Keyboard Settings");
            kvm()->keys()[1]->click();  // Super: Alt + Super + Left
            ASSERT_TRUE(kvm()->addShortcutButton()->isEnabled());
            kvm()->addShortcutButton()->click();
            // Adding the shortcut changes the desktop's settings, while Apply saves the page's
            // hotkey. Both are needed: the next look opens from the config file, and its button is
            // grey only if that combination equals the one GNOME holds.
            view->applyButton()->click();  // the page shows this combination from now on
            fixture.drain();
        }
        // Read back from GNOME's settings each time the page is shown.
        EXPECT_EQ(kvm()->shortcutStatus()->text().toStdString(),
                  "In the desktop's keyboard settings: Alt + Super + Left." + place);
        EXPECT_FALSE(kvm()->addShortcutButton()->isEnabled()) << "the page's combination is the desktop's";
        EXPECT_EQ(kvm()->addShortcutButton()->text().toStdString(), "Update Keyboard Settings");
        // Each click on a modifier toggles it. The first takes Super away and makes the
        // combinations differ, the second puts it back, so the picture shows the matching state.
        kvm()->keys()[1]->click();  // Super again: Alt + Left
        EXPECT_TRUE(kvm()->addShortcutButton()->isEnabled()) << "another combination updates it";
        kvm()->keys()[1]->click();
        expectPicture(std::string("kvm_desktop_shortcut_") + lookName(theme) + ".png", theme);
    }
    // Opened anew from the path, so the check sees what was stored in the keyfile and not what the
    // page's own object may remember.
    const auto ours =
        platform::GnomeCustomShortcuts::openKeyfile(keyfile.string())->find("lumora-center-kvm-switch");
    ASSERT_TRUE(ours.stored);
    EXPECT_EQ(ours.stored->binding, "<Alt><Super>Left");
    EXPECT_EQ(ours.stored->commandLine, "\"/opt/Lumora Center/lumora-center\" --kvm-switch");
    EXPECT_EQ(ours.stored->shortcut.name, "Lumora Center: switch KVM source");
    const auto users = gnome->find("custom0");
    ASSERT_TRUE(users.stored);
    EXPECT_EQ(users.stored->binding, "<Control><Alt>t") << "the user's own shortcut is left alone";
}

TEST_F(ModePagesTest, PIPPBPWithoutAnF4ListHasSevenDisabledCards) {
    open("vcp(60(0F 11) F4(00))");
    choose(M::pippbp);
    PIPPBPView& pip = *view->pippbpView();
    // Switching the feature on is an edit of its own, so Apply wakes up even though no card can be
    // chosen.
    pip.enableSwitch()->click();
    EXPECT_TRUE(view->applyButton()->isEnabled());
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(pip.cards()[static_cast<std::size_t>(i)]->isEnabled()) << i;
    const std::int64_t before = controller->pippbpController->tempSelectedItem.get();
    pip.cards()[2]->click();
    EXPECT_EQ(controller->pippbpController->tempSelectedItem.get(), before) << "a disabled card takes no tap";
}

TEST_F(ModePagesTest, PIPPBPCardsSelectAndTheSelectedCardClears) {
    enablePIPPBPInFile();
    open(kAllModes);
    // The count is taken before the tab is chosen, because that is what starts the monitor reads.
    // Only a change against it matters, not the number itself.
    const std::size_t busyBefore = fixture.host->busyViews().size();
    choose(M::pippbp);
    EXPECT_EQ(fixture.host->busyViews().size(), busyBefore)
        << "the reads on showing hold the page, never the window's sidebar";
    EXPECT_FALSE(controller->pippbpController->isReadingMonitor.get());
    PIPPBPView& pip = *view->pippbpView();
    EXPECT_TRUE(pip.readingNote()->isHidden());
    EXPECT_EQ(controller->pippbpController->tempSelectedItem.get(), 6) << "read from VCP 0xF4";
    EXPECT_NE(pip.editButton(), nullptr);
    // A tap on the selected card clears the choice to -1, and the edit button goes with it, as
    // there is no layout left to edit. The tap on card 4 afterwards selects it directly.
    pip.cards()[6]->click();
    EXPECT_EQ(controller->pippbpController->tempSelectedItem.get(), -1);
    EXPECT_TRUE(fixture.logger->contains("[Tessaly] selectedItems:-1"));
    EXPECT_EQ(pip.editButton(), nullptr);
    pip.cards()[4]->click();
    EXPECT_EQ(controller->pippbpController->tempSelectedItem.get(), 4);
    EXPECT_TRUE(fixture.logger->contains("[Tessaly] selectedItems:4"));
    EXPECT_FALSE(pip.cards()[3]->isEnabled()) << "F4 offers no value 4";
}

TEST_F(ModePagesTest, TheSettingsSheetConfirmsAndCancels) {
    enablePIPPBPInFile();
    open(kAllModes);
    choose(M::pippbp);
    PIPPBPView& pip = *view->pippbpView();
    auto& controllerPIP = *controller->pippbpController;
    // A copy of the working settings, compared after Cancel to show that the pick in the sheet has
    // not reached the controller.
    const TavrinSettings before = controllerPIP.tempTavrinSettings.get();
    view->applyButton()->click();  // nothing pending: a no-op
    pip.editButton()->click();
    auto* sheet = dynamic_cast<PIPPBPSettingsView*>(pip.settingsSheet());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->dropdowns().size(), 4u);
    EXPECT_FALSE(view->applyButton()->isEnabled()) << "the dropdowns' first choice is no edit";
    auto* colourA = static_cast<sdk::DropdownView*>(sheet->dropdowns()[0]);
    ASSERT_GT(colourA->model().optionCount(), 1u);
    // The head is tapped first to open the list, then row 1 is picked. Row 0 would be no change,
    // as the first choice is already set.
    colourA->model().tapHead();
    colourA->model().tapRow(1);
    sheet->cancelButton()->click();
    // Pending events are run before the sheet is asked for again, so that any part of the closing
    // left to the event loop is done.
    QApplication::processEvents();
    EXPECT_EQ(pip.settingsSheet(), nullptr);
    EXPECT_EQ(controllerPIP.tempTavrinSettings.get(), before) << "Cancel takes nothing";
    EXPECT_FALSE(view->applyButton()->isEnabled());

    pip.editButton()->click();
    // The pointer to the cancelled sheet must not be used again; the sheet and its dropdowns are
    // fetched anew.
    sheet = dynamic_cast<PIPPBPSettingsView*>(pip.settingsSheet());
    ASSERT_NE(sheet, nullptr);
    colourA = static_cast<sdk::DropdownView*>(sheet->dropdowns()[0]);
    EXPECT_EQ(colourA->model().rowIsSelected(1), false) << "the lists are rebuilt from the working values";
    colourA->model().tapHead();
    colourA->model().tapRow(1);
    sheet->confirmButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(pip.settingsSheet(), nullptr);
    // Row 1 of the first dropdown arrives as index 1, and only now does Apply have something to
    // save.
    EXPECT_EQ(controllerPIP.tempTavrinSettings.get().typeAIndex, 1);
    EXPECT_TRUE(view->applyButton()->isEnabled());
}

TEST_F(ModePagesTest, AFourthFavouriteShowsTheAlertAndCheckMarksFollowTheSet) {
    open("vcp(10)");
    MultiFrameView& frames = *view->multiFrameView();
    frames.enableSwitch()->click();
    EXPECT_TRUE(view->applyButton()->isEnabled());
    // The set already holds three favourites, 0, 1 and 12, so cell 5 would be the fourth. It is
    // turned away with the alert and the set stays as it was.
    frames.cells()[5]->click();
    EXPECT_EQ(alerts, std::vector<std::string>{
                          "You can only choose up to three, please cancel the unnecessary ones first|OK"});
    const std::set<std::int64_t> favourites{0, 1, 12};
    EXPECT_EQ(controller->multiFrameController->tempSelectedLayoutItems.get(), favourites);
    // The marks are asked for all sixteen positions, so a mark on a cell outside the set is caught
    // as well as a missing one.
    for (std::int64_t i = 0; i < 16; ++i) {
        EXPECT_EQ(view->model().isLayoutSelected(i), favourites.count(i) > 0) << i;
    }
    // Favourites changed behind the page (a reload) are what the marks show, with no click in between.
    controller->multiFrameController->tempSelectedLayoutItems.set({3});
    EXPECT_TRUE(view->model().isLayoutSelected(3));
    EXPECT_FALSE(view->model().isLayoutSelected(0));
    // Cell 3 is the only favourite now, so the click removes it and leaves the set empty.
    frames.cells()[3]->click();
    EXPECT_FALSE(view->model().isLayoutSelected(3));
    // A click on cell 14 adds no favourite, even with the set empty and room for three.
    frames.cells()[14]->click();
    EXPECT_TRUE(controller->multiFrameController->tempSelectedLayoutItems.get().empty());
}

// Where the desktop can be asked to let windows move (our GNOME Shell extension installed, not enabled),
// the Multi Frame tab says why snapping is off and offers to ask; the answer is shown.
TEST_F(ModePagesTest, MultiFrameOffersToEnableTheShellExtensionAndSaysTheAnswer) {
    // The capabilities are set for the whole process, so the earlier ones are kept here and put
    // back after the last look; other tests read the same setting.
    const auto before = platform::desktopCapabilities();
    int asked = 0;
    platform::DesktopCapabilities desktop;
    desktop.movesOtherWindows = false;
    desktop.whyNoWindowMoves = "a Wayland compositor lets no program watch or take other programs' windows, and our "
                               "GNOME Shell extension (lumora-center@kavo.com) is installed but not enabled";
    desktop.enableWindowMoves = [&asked](std::string* why) {
        // Answers differ by call: the first refuses and gives a reason, the second agrees. The
        // counter is set back to 0 for each look, so every pass sees both answers in this order.
        if (++asked == 1) {
            *why = "the user's extensions are switched off";
            return false;
        }
        return true;
    };
    platform::setDesktopCapabilities(desktop);
    for (T theme : {T::Velmor, T::QOR, T::Standard}) {
        SCOPED_TRACE(lookName(theme));
        asked = 0;
        open("vcp(10)", theme);
        MultiFrameView& frames = *view->multiFrameView();
        EXPECT_FALSE(frames.enableSwitch()->isEnabled());
        sdk::KitButton* enable = nullptr;
        // The button is found by its text, so a change of the wording leads to the null check
        // below.
        for (auto* button : frames.findChildren<sdk::KitButton*>()) {
            if (button->text() == "Enable the extension") enable = button;
        }
        ASSERT_NE(enable, nullptr);
        bool said = false;
        for (auto* label : frames.findChildren<QLabel*>()) {
            said = said || label->text().toStdString() == "Window snapping is not available here: " +
                                                              desktop.whyNoWindowMoves + ".";
        }
        EXPECT_TRUE(said);
        expectPicture(std::string("multiframe_extension_off_") + lookName(theme) + ".png", theme);
        // Collects the label texts at the moment of the call, since the answer to each click
        // appears only afterwards.
        const auto status = [&frames] {
            std::vector<std::string> texts;
            for (auto* label : frames.findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
            return texts;
        };
        enable->click();
        EXPECT_EQ(asked, 1);
        EXPECT_THAT(status(), ::testing::Contains(
                                  "GNOME Shell did not enable it: the user's extensions are switched off."));
        // After a refusal the button stays usable so that the user can ask again. After success it
        // is disabled, as only a restart is left to do.
        EXPECT_TRUE(enable->isEnabled());
        enable->click();
        EXPECT_EQ(asked, 2);
        EXPECT_THAT(status(),
                    ::testing::Contains("Enabled. Window snapping works from the next start of Lumora Center."));
        EXPECT_FALSE(enable->isEnabled());
        bool stillSaysNotEnabled = false;
        for (auto* label : frames.findChildren<QLabel*>()) {
            // Hidden labels are still found as children, so only those not hidden within the page
            // count. The old explanation may remain as a widget as long as it does not show beside
            // the new answer.
            stillSaysNotEnabled = stillSaysNotEnabled || (label->isVisibleTo(&frames) &&
                                                          label->text().contains("installed but not enabled"));
        }
        EXPECT_FALSE(stillSaysNotEnabled) << "one text for the one state";
    }
    platform::setDesktopCapabilities(before);
}

// Every page, the sheet and the pages shown after another tab (whose cards must not show through), in
// each look, painted over the probe colour.
TEST_F(ModePagesTest, PicturesOfEveryPageAndTheSheetInEachLook) {
    // Without this the PIP/PBP page would open switched off, and the sheet is reached through the
    // edit button of a selected card.
    enablePIPPBPInFile();
    for (T theme : {T::Velmor, T::QOR, T::Standard}) {
        SCOPED_TRACE(lookName(theme));
        open(kAllModes, theme);
        const std::string look = lookName(theme);
        view->multiFrameView()->enableSwitch()->click();
        expectPicture("multiframe_" + look + ".png", theme);
        choose(M::pippbp);
        expectPicture("pippbp_" + look + ".png", theme);
        view->pippbpView()->editButton()->click();
        ASSERT_NE(view->pippbpView()->settingsSheet(), nullptr);
        expectPicture("pippbp_sheet_" + look + ".png", theme);
        // The sheet is closed before the tab changes, so the KVM pictures are taken without it.
        static_cast<PIPPBPSettingsView*>(view->pippbpView()->settingsSheet())->cancelButton()->click();
        QApplication::processEvents();
        ASSERT_EQ(view->pippbpView()->settingsSheet(), nullptr);
        choose(M::kvm);
        view->kvmView()->keys()[1]->click();
        expectPicture("kvm_" + look + ".png", theme);
        view->kvmView()->nimbleSwitch()->click();
        expectPicture("kvm_instructions_" + look + ".png", theme);
        // The return to the first tab is pictured under its own name, after both other pages have
        // been shown in the same window.
        choose(M::multiFrame);
        expectPicture("multiframe_again_" + look + ".png", theme);
    }
}

// The picture check itself: a widget that paints nothing over its own region is found out.
// The placeholder artwork marks an image disabled by its state suffix alone: the normal icon of
// layout 10 ("quarter_half_d_n") names the shape "quarter_half_d" and is no disabled picture.
TEST(ModePagePictures, OnlySwitchedOffAndLimitLayoutIconsAreDrawnDisabled) {
    static constexpr QRgb kDisabledGrey = 0xFF7A7F88;  // opaque #7A7F88
    const auto hasGrey = [](const std::string& name) {
        const QImage image(QString::fromStdString(std::string(TESSALY_RESOURCES) + "/" + name + ".png"));
        EXPECT_FALSE(image.isNull()) << name;
        // Converted to one known pixel format, so that the comparison with the opaque grey is
        // exact. A single pixel of that grey is enough to count as a disabled picture.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            for (int x = 0; x < argb.width(); ++x) {
                if (argb.pixel(x, y) == kDisabledGrey) return true;
            }
        }
        return false;
    };
    for (const T theme : {T::Velmor, T::QOR, T::Standard}) {
        for (int index = 0; index <= 12; ++index) {
            SCOPED_TRACE(index);
            // The three calls differ in one argument each from the normal icon: the last goes from
            // 1 to 3 for the limit picture, and the first flag is false for the switched-off one.
            const auto normal = layoutCardIcon(theme, index, true, false, 1);
            const auto limit = layoutCardIcon(theme, index, true, false, 3);
            const auto off = layoutCardIcon(theme, index, false, false, 1);
            // Checked before the names are dereferenced, as a layout may have no icon name. A
            // failure ends the test here.
            ASSERT_TRUE(normal && limit && off);
            EXPECT_FALSE(hasGrey(*normal)) << *normal;
            EXPECT_TRUE(hasGrey(*limit)) << *limit;
            EXPECT_TRUE(hasGrey(*off)) << *off;
        }
    }
}

// Tests the check that the page pictures rely on: if it missed a gap, those tests would pass for
// the wrong reason. The translucent widget paints nothing, so every pixel of the given region
// counts as unpainted.
TEST(ModePagePictures, AnUnpaintedRegionIsFound) {
    testing::ensureApplication();
    QWidget blank;
    blank.setAttribute(Qt::WA_TranslucentBackground);
    blank.resize(40, 30);
    const auto picture = testing::takePicture(blank, "probe_check.png", Qt::white,
                                              testing::roundedBoxRegion(QRect(10, 10, 20, 10), 2));
    EXPECT_TRUE(picture.saved);
    ASSERT_TRUE(picture.unpainted.has_value());
    // The box starts at (10, 10) with corners of radius 2, so its top row begins at x = 10 + 2 =
    // 12. That is the first point reported; (10, 10) lies outside the rounded corner.
    EXPECT_EQ(*picture.unpainted, QPoint(12, 10));
}

}  // namespace
}  // namespace lumora::multimonitor
