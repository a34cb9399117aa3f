/*
 * Runs main windows against a fixture's devices, updates, settings and preferences, and checks
 * what a user would then see: texts, geometry, the page shown, even single pixels. A window test
 * sets the fixture's observable values, builds the window from parts(), shows it and drains the
 * queue; then it changes a value or clicks a widget and reads the result. Values set before the
 * window is built shape its first page, values set afterwards exercise its live reactions. The
 * fixture outlives the windows built on it, so tests that loop over several windows put changed
 * values back. Two tests need no window: one for the order of the sidebar button states, one for
 * the image files.
 */
#include "lumora/app/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "busy_overlay.h"
#include "lumora/app/main_app_view_notification.h"
#include "lumora/app/settings_page.h"
#include "lumora/app/sidebar_button_look.h"
#include "lumora/app/stored_options.h"
#include "lumora/contract/bundle.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/stored_file_notices.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/custom_scroll_view.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/switch_button.h"
#include "sidebar_buttons.h"
#include "window_image.h"
#include "window_support.h"

using namespace lumora::app;
using namespace lumora::app::testing;
using lumora::sdk::ButtonConfiguration;
using lumora::sdk::ColorAsset;

namespace {

// Each row is one combination of flags, and together they fix the precedence: {false, true, true}
// gives the selected colour while the item is selected, and the hovered colour once it is not.
TEST(SidebarButtonLook, StatesInTheirOrder) {
    struct Case {
        // The flags read, in order, as pressed, enabled and hovered: the rows with the second one
        // false expect the disabled colour, and the row with the first one true expects the
        // pressed colour.
        ButtonConfiguration configuration;
        bool selected;
        // Decided apart from the colour: the last row expects the selected icon together with the
        // disabled colour, because the pointer is over a disabled item.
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
    // One-letter names are enough to tell the five icons apart, since the checks below compare the
    // chosen icon by its name.
    const lumora::sdk::SidebarFixedButtonIconSet icons({"n", nullptr}, {"s", nullptr}, {"p", nullptr},
                                                       {"h", nullptr}, {"d", nullptr});
    EXPECT_EQ(sidebarFixedLook({false, false, false}, true, icons).icon.name, "d")
        << "disabled wins over selected";
    // Pressed and hovered at once with nothing selected: pressed wins, as it does for the colour
    // in the second row of the table.
    EXPECT_EQ(sidebarFixedLook({true, true, true}, false, icons).icon.name, "p");
}

// GoogleTest makes a new object for every test, so values changed in one test do not reach the
// next; inside a single test they stay until the test resets them.
class MainWindowView : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override {
        // Comes first because Qt widgets cannot be created before the application object exists.
        ensureQtApplication();
        // Two features give the two sidebar buttons that AFewFeaturesDoNotScroll counts. Tests
        // that need another number change plugins[0]->featureNames before they build their window.
        loadPlugins({{"Presets", {"Picture", "Colour"}}});
        // The order matters: a new window picks the first record, so tests expect "NK27QG" in the
        // dropdown's head.
        devices->deviceList.set({monitor("NK27QG", "A1"), monitor("KR32U", "B2")});
    }

    // The window on its settings page (no monitors), the channel offering version 1.0.1.0.
    std::unique_ptr<MainWindow> settingsOfferingAnUpdate() {
        // Emptied before the window is built, so that the first page is already the settings page
        // and no feature page has to be left first.
        devices->deviceList.set({});
        // Held by pointer because a QObject can be neither copied nor moved. The caller has to
        // keep the result for as long as it uses the window or its page.
        auto window = std::make_unique<MainWindow>(parts());
        window->resize(1280, 800);
        window->show();
        queue->runUntilIdle();
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_NE(dynamic_cast<SettingsPage*>(window->page()), nullptr);
        // The version goes in before the flag, so whatever reacts to hasUpdate finds the version
        // already set.
        update->updateVersion.set("1.0.1.0");
        update->hasUpdate.set(true);
        return window;
    }
};

TEST_F(MainWindowView, ShowsBothMonitorsTheFeaturesAndTheOverlay) {
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    EXPECT_EQ(window.size(), QSize(1280, 788));
    // The cast is unchecked: it holds as long as the window builds its monitor dropdown as a
    // DropdownView. The same applies wherever the tests below cast deviceDropdown().
    auto* dropdown = static_cast<lumora::sdk::DropdownView*>(window.deviceDropdown());
    ASSERT_EQ(dropdown->model().optionCount(), 2u);
    EXPECT_EQ(dropdown->model().headText(), "NK27QG");
    EXPECT_EQ(theme.currentTheme(), lumora::sdk::ThemeKey::qorTheme);
    EXPECT_EQ(window.model().currentPage(), WindowPage::feature);

    // A second way to raise the overlay: a notification carrying a type and a visible flag, where
    // other tests set setting->isShowingBusyView directly. The queue is run before the result is
    // read.
    center.post(
        kMainAppViewNotification,
        {{kMainAppViewNotificationTypeKey, MainAppViewNotificationType::busyView}, {kVisibleKey, true}});
    queue->runUntilIdle();
    EXPECT_TRUE(window.busyOverlay()->isVisible());

    const QString file = QString::fromStdString((temp.path() / "window.png").string());
    // An ASSERT, so that the size is not read from a picture that was never written. The file is
    // expected to hold one pixel for each point of the window.
    ASSERT_TRUE(saveWindowScreenshot(window, file));
    EXPECT_EQ(QImage(file).size(), QSize(1280, 788));
}

// Monitors simulated for want of a real one: the sidebar says so and why, above the divider, and the
// dropdown names them as simulated; the feature list gives up the room. Without a notice, neither.
TEST_F(MainWindowView, SimulatedMonitorsAreNamedSoWithTheReasonsUnderThem) {
    // The window takes its parts by move, so they are changed in a local copy first; changes made
    // after the constructor would not reach it.
    auto withNotice = parts();
    withNotice.simulationNotice = {"The monitors shown are simulated: no monitor of the maker answers.",
                                   "KR32U (display 71): /dev/i2c-5 cannot be opened: permission denied.",
                                   "NK27QG (display 72): no answer over DDC/CI on /dev/i2c-6."};
    MainWindow window(std::move(withNotice));
    window.show();
    queue->runUntilIdle();
    // qobject_cast gives null for a null pointer as well as for another type, so the assertion
    // below covers both a missing notice and one that is not a label.
    auto* notice = qobject_cast<QLabel*>(window.simulationNotice());
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    // One phrase from each of the three entries, so an entry that was dropped is noticed.
    EXPECT_THAT(notice->text().toStdString(),
                ::testing::AllOf(::testing::HasSubstr("simulated"), ::testing::HasSubstr("permission denied"),
                                 ::testing::HasSubstr("no answer over DDC/CI")));
    // Placed in the room it may take before the window is on screen, fitted to its text at the expose:
    // measuring text loads the fonts, which the window's first frame does anyway.
    for (const bool exposed : {false, true}) {
        if (exposed) {
            // The offscreen platform exposes a shown window once its events are handled.
            for (int turn = 0; turn < 500 && !window.windowHandle()->isExposed(); ++turn) {
                // A turn handles events for at most 10 ms, so 500 turns bound the wait at about
                // five seconds; a window that is never exposed then fails the assertion below and
                // does not hang the run.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            ASSERT_TRUE(window.windowHandle()->isExposed());
            // The text's own height, but no more than half of the feature list's, so that many
            // reasons cannot push the features out of the sidebar.
            EXPECT_EQ(notice->height(),
                      std::min(notice->heightForWidth(notice->width()), MainWindow::kFeatureListHeight / 2))
                << "as high as its text";
        }
        // Asks for the full text height, without the cap of the check above: these three entries
        // have to fit below the cap as well as inside the label.
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << "no line cut";
        // Both rectangles are in parent coordinates, so the comparison relies on the list and the
        // notice sharing the same origin.
        EXPECT_LE(window.featureScroll()->geometry().bottom(), notice->geometry().top());
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the final -1.
        EXPECT_LE(notice->geometry().bottom(), MainWindow::kWindowHeight - 160 - 16 - 1);
    }
    auto* dropdown = static_cast<lumora::sdk::DropdownView*>(window.deviceDropdown());
    EXPECT_EQ(dropdown->model().headText(), "NK27QG (simulated)");

    // Built from fresh parts while the first window still exists: the notice and the "(simulated)"
    // suffix have to come from a window's own parts and not from anything shared.
    MainWindow real(parts());
    EXPECT_FALSE(real.simulationNotice());
    // Read without showing the window or running the queue, so the name has to be in place when
    // the constructor returns.
    EXPECT_EQ(static_cast<lumora::sdk::DropdownView*>(real.deviceDropdown())->model().headText(), "NK27QG");
}

// Settings that cannot be saved (no lock can be made beside the file) are lost at every restart: the
// sidebar says so and why; the monitors are not marked simulated for it.
TEST_F(MainWindowView, SettingsThatCannotBeSavedAreSaidSo) {
    lumora::platform::TemporaryFolder folder;
    // An ordinary file stands where the path below needs a folder, so opening anything beneath it
    // fails with "Not a directory". Unlike removed permissions, this also stops a run as root. The
    // temporary stream closes the file at the end of the statement.
    std::ofstream(folder.path() / "blocker") << "";
    lumora::platform::JsonFileUserDefaults blocked(folder.path() / "blocker" / "user-defaults.json");
    auto withBlocked = parts();
    // The parts hold a plain pointer, so the store has to outlive the window; it is declared
    // earlier and is therefore destroyed later.
    withBlocked.defaults = &blocked;
    MainWindow window(std::move(withBlocked));
    window.show();
    queue->runUntilIdle();
    // The label that names simulated monitors also carries the storage trouble, here without any
    // simulation reasons given.
    auto* notice = qobject_cast<QLabel*>(window.simulationNotice());
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_THAT(notice->text().toStdString(),
                ::testing::AllOf(::testing::HasSubstr("Settings are not being saved: cannot lock"),
                                 ::testing::HasSubstr("Not a directory")));
    EXPECT_EQ(static_cast<lumora::sdk::DropdownView*>(window.deviceDropdown())->model().headText(), "NK27QG");

    // A save that fails after the window showed is told once, however many ways it is heard of.
    ::testing::internal::CaptureStderr();
    // A changed value followed by a flush makes the store try to write again and fail again. What
    // goes to stderr meanwhile is captured and dropped.
    blocked.setInt("after", 1);
    blocked.flush();
    ::testing::internal::GetCapturedStderr();
    queue->runUntilIdle();
    // Fetched again after the queue ran, so the test does not depend on the window keeping the
    // same label when the text changes.
    notice = qobject_cast<QLabel*>(window.simulationNotice());
    ASSERT_TRUE(notice);
    const std::string text = notice->text().toStdString();
    // The first and the last place of the sentence coincide when it is not repeated; a second copy
    // would move the rfind result further on.
    EXPECT_EQ(text.find("Settings are not being saved"), text.rfind("Settings are not being saved")) << text;
}

// Every stored file that was kept aside or cannot be saved is named in the notice, also when it happens
// after the window showed, and a file saved again is no longer named.
TEST_F(MainWindowView, EveryStoredFileKeptAsideOrNotSavedIsNamed) {
    // Declared before the window, which gets a plain pointer to it, so that it is destroyed after
    // the window.
    lumora::platform::StoredFileNotices notices;
    auto withNotices = parts();
    withNotices.storedFileNotices = &notices;
    // Recorded before there is a window: the notice has to pick up what happened earlier, while
    // the calls further down test the live path.
    notices.keptAside("/data/UserConfig/CapabilityData.json",
                      "/data/UserConfig/CapabilityData.json.20261217T152000.000Z.damaged");
    MainWindow window(std::move(withNotices));
    window.show();
    queue->runUntilIdle();
    auto* notice = qobject_cast<QLabel*>(window.simulationNotice());
    ASSERT_TRUE(notice);
    // The file it is kept as is named without its folder: "/data/UserConfig/" is in the recorded
    // path but not in the sentence after "it is kept as".
    EXPECT_THAT(notice->text().toStdString(),
                ::testing::HasSubstr("CapabilityData.json could not be read: it is kept as "
                                     "CapabilityData.json.20261217T152000.000Z.damaged"));

    notices.notSaved("/data/Settings/multiscreen_config.json", "cannot write /data/Settings: read-only");
    queue->runUntilIdle();
    notice = qobject_cast<QLabel*>(window.simulationNotice());
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    // The earlier entry stays when a new one arrives. The reason is passed on in its own words,
    // folder included, with a full stop added: "read-only" becomes "read-only.".
    EXPECT_THAT(notice->text().toStdString(),
                ::testing::AllOf(::testing::HasSubstr("CapabilityData.json could not be read"),
                                 ::testing::HasSubstr("multiscreen_config.json is not being saved: cannot write "
                                                      "/data/Settings: read-only.")));
    notices.saved("/data/Settings/multiscreen_config.json");
    // The same file is set aside a second time under another name, while the save before it clears
    // the other file's entry.
    notices.keptAside("/data/UserConfig/CapabilityData.json", "/data/UserConfig/again.damaged");
    queue->runUntilIdle();
    notice = qobject_cast<QLabel*>(window.simulationNotice());
    ASSERT_TRUE(notice);
    // Entries stand on lines of their own, so no line break means a single entry is left; a second
    // one for the same file would bring a break and a count of 1.
    EXPECT_EQ(notice->text().count('\n'), 0) << "told once: " << notice->text().toStdString();
    EXPECT_THAT(notice->text().toStdString(), ::testing::Not(::testing::HasSubstr("multiscreen_config.json")));
}

TEST_F(MainWindowView, WithoutMonitorsTheSettingsPageShows) {
    devices->deviceList.set({});
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    EXPECT_NE(dynamic_cast<SettingsPage*>(window.page()), nullptr);
    // With no monitor to choose from, the dropdown stays in the sidebar but cannot be opened.
    EXPECT_FALSE(window.deviceDropdown()->isEnabled());
    std::vector<std::string> heads;
    for (QWidget* child : window.page()->findChildren<QWidget*>())  // the kit's views carry no meta object
        if (auto* dropdown = dynamic_cast<lumora::sdk::DropdownView*>(child))
            heads.push_back(dropdown->head()->text().toStdString());
    // Unordered, because findChildren follows the object tree and not the places on the page. The
    // match is exact in number, so a fourth dropdown would fail it too.
    EXPECT_THAT(heads,
                ::testing::UnorderedElementsAre("Auto Update", "US (English)", "Auto(Depends on monitor)"));
}

// Counts the pages put into the page area, and which of them are the settings page.
struct PagesAdded : QObject {
    // Returning false lets the event go on to the page area, so counting does not disturb it. Qt
    // sends ChildAdded when the parent is set, so the cast recognises a settings page that was
    // fully constructed before it got its parent.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            ++pages;
            if (dynamic_cast<SettingsPage*>(static_cast<QChildEvent*>(event)->child())) ++settingsPages;
        }
        return false;
    }
    int pages = 0;
    int settingsPages = 0;
};

// At the start the busy overlay waits for the finders' first answer (as the program sets it): the page
// under it is empty, and the answer's monitors bring their feature's page without the settings page of a
// machine without monitors built in between. The settings page that stood there used to start the first
// update check by appearing; the check still starts.
TEST_F(MainWindowView, UnderTheStartsOverlayNoPageIsBuiltUntilTheFindersAnswer) {
    // The records from SetUp are kept so that the same ones can come back later as the finders'
    // answer.
    const auto reported = devices->deviceList.get();
    devices->deviceList.set({});
    // Set before the window exists: an empty list with the overlay up and no finder report is what
    // selects the searching page, where an empty list alone selects the settings.
    setting->isShowingBusyView.set(true);
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    EXPECT_EQ(window.model().currentPage(), WindowPage::searching);
    EXPECT_TRUE(window.page()->children().isEmpty()) << "an empty page under the overlay";
    EXPECT_TRUE(window.busyOverlay()->isVisible());
    EXPECT_EQ(http->requests, 1) << "the stored \"Auto Update\" still checks once at the start";

    PagesAdded added;
    // Watches the page's parent, because that is where pages are put in and replaced; installed
    // after the start, so the empty page is not counted. The filter is destroyed before the
    // window, and Qt drops a destroyed filter by itself.
    window.page()->parentWidget()->installEventFilter(&added);
    devices->hasFinderReport.set(true);  // the order the host answers in
    setting->isShowingBusyView.set(false);
    // Just before this line there is an answer, no overlay and still no monitor, which is the
    // state that calls for the settings page. The counter shows whether one was built for that
    // moment.
    devices->deviceList.set(reported);
    queue->runUntilIdle();
    EXPECT_EQ(window.model().currentPage(), WindowPage::feature);
    EXPECT_EQ(added.settingsPages, 0) << "a settings page was built only to be replaced";
    // At least one and not exactly one: the test fixes which pages may not appear, not how often
    // the feature page is put in.
    EXPECT_GE(added.pages, 1);
    EXPECT_FALSE(window.busyOverlay()->isVisible());
}

// A page waiting for a monitor that does not answer covers only itself: the sidebar and the monitor
// dropdown stay under the user's pointer, so another page or monitor can be chosen meanwhile.
TEST_F(MainWindowView, TheBusyOverlayLeavesTheSidebarAndTheMonitorDropdownUsable) {
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    setting->isShowingBusyView.set(true);
    queue->runUntilIdle();
    ASSERT_TRUE(window.busyOverlay()->isVisible());
    // The overlay begins where the menu ends and takes the container's full width and height, so
    // no part of it lies over the sidebar.
    EXPECT_EQ(window.busyOverlay()->geometry(),
              QRect(MainWindow::kMenuWidth, 0, MainWindow::kContainerWidth, MainWindow::kWindowHeight));
    for (const QPoint inSidebar :
         {QPoint(30, 88), QPoint(120, 300), QPoint(120, MainWindow::kWindowHeight - 40)}) {
        // childAt() gives the child that lies at a point, which is the one a click there would
        // reach. The three points are spread from near the top of the sidebar to 40 points above
        // its bottom.
        EXPECT_NE(window.childAt(inSidebar), window.busyOverlay()) << inSidebar.x() << "," << inSidebar.y();
    }
    // The counter-check, 100 points into the page. childAt() returns the innermost child, so the
    // point has to be one where the overlay has no child of its own.
    EXPECT_EQ(window.childAt(QPoint(MainWindow::kMenuWidth + 100, 300)), window.busyOverlay());
    setting->isShowingBusyView.set(false);
    queue->runUntilIdle();
}

// What a user sees first: the window's ground, the sidebar and the overlay's spinner, nothing left
// unpainted, in every look.
TEST_F(MainWindowView, TheSearchsEmptyPageIsPaintedInEveryLook) {
    devices->deviceList.set({});
    setting->isShowingBusyView.set(true);
    for (const auto& look : {lumora::sdk::ThemeKey::standardTheme, lumora::sdk::ThemeKey::qorTheme,
                             lumora::sdk::ThemeKey::velmorTheme}) {
        theme.selectTheme(look);
        // A new window for each look, so that each picture shows a window built under that look
        // and not one switched over to it.
        MainWindow window(parts());
        window.show();
        queue->runUntilIdle();
        ASSERT_EQ(window.model().currentPage(), WindowPage::searching);
        // The picture is rendered with DrawChildren but without DrawWindowBackground, so Qt does
        // not fill in the window's ground by itself and a place that no widget paints can be
        // found.
        const auto probed = lumora::sdk::probedPicture(
            window.size(), QRegion(window.rect()),
            [&](QImage& image) { window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); });
        const QImage& picture = probed.image;
        const std::string name(lumora::sdk::themeKeyString(look));
        EXPECT_EQ(probed.seeThrough, std::nullopt) << name;
        // Pictures are kept for looking at when the variable names a folder; the checks themselves
        // do not depend on it.
        if (const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS")) {
            std::filesystem::create_directories(folder);
            picture.save(QString::fromStdString(std::string(folder) + "/searching-" + name + ".png"));
        }
    }
}

// Whatever ends the wait brings a page: an answer without monitors, the overlay's time running out with
// no answer, or the user choosing the settings meanwhile.
TEST_F(MainWindowView, TheSearchsEmptyPageGivesWayToTheSettings) {
    // Each ending gets both the fixture and the window, since two of them change observable values
    // and the third goes through the window's model.
    const std::pair<const char*, std::function<void(WindowFixture&, MainWindow&)>> endings[] = {
        {"an answer without monitors",
         [](WindowFixture& f, MainWindow&) {
             f.devices->hasFinderReport.set(true);
             f.setting->isShowingBusyView.set(false);
             f.devices->deviceList.set({});
         }},
        {"the overlay's time out",
         [](WindowFixture& f, MainWindow&) { f.setting->isShowingBusyView.set(false); }},
        {"the settings chosen", [](WindowFixture&, MainWindow& w) { w.model().tapApplicationSettings(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        devices->hasFinderReport.set(false);
        devices->deviceList.set({});
        // The endings leave their marks on the shared fixture: the first sets the finder report,
        // the third chooses the settings. Unless these are put back, the next window would not
        // start on the searching page.
        manager->currentFixedbutton.set(FixedButtonSelection::none);
        setting->isShowingBusyView.set(true);
        MainWindow window(parts());
        window.show();
        queue->runUntilIdle();
        ASSERT_EQ(window.model().currentPage(), WindowPage::searching);
        end(*this, window);
        queue->runUntilIdle();
        // All three endings arrive at the same page, although the last one leaves the overlay's
        // flag set.
        EXPECT_EQ(window.model().currentPage(), WindowPage::applicationSettings);
        EXPECT_NE(dynamic_cast<SettingsPage*>(window.page()), nullptr);
    }
}

}  // namespace

namespace {

TEST_F(MainWindowView, AMonitorWithoutFeaturesShowsTheStoredChoices) {
    // Cleared before the window is built. The monitors are still there, so this reaches the
    // settings page by another way than an empty device list.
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
    // The test keeps its own share of the handle, so it can still ask about the cancellation when
    // the update no longer holds the task.
    auto download = std::make_shared<lumora::sdk::TaskHandle>();
    // The task is set before the dialog is shown, so Cancel has something to cancel.
    update->currentDownloadTask.set(download);
    update->showDownloadProgress.set(true);
    update->downloadProgress.set(0.5);
    // No queue run in between: the dialog has to exist as soon as the values are set.
    ASSERT_NE(window.downloadDialog(), nullptr);
    EXPECT_TRUE(window.downloadDialog()->isVisible());
    // Progress is a fraction and is shown as a percentage with two decimals: 0.5 becomes "50.00
    // %".
    EXPECT_EQ(window.downloadDialog()->model().percentText(), "50.00 %");

    window.downloadDialog()->cancelButton()->click();
    EXPECT_TRUE(download->isCancelled());
    EXPECT_FALSE(update->showDownloadProgress.get());
    // The window gives up the dialog on Cancel, so a pointer to it must not be kept across the
    // click.
    EXPECT_EQ(window.downloadDialog(), nullptr);
}

}  // namespace

namespace {

using lumora::sdk::ImageRef;
using lumora::sdk::ThemeKey;

// Every picture the window and the tray item name, and the kit's symbol images they fall back to.
std::vector<ImageRef> windowImages() {
    std::vector<ImageRef> images = {windowImage("Logo"), windowImage("LCX_BG"), windowImage("AppIcon"),
                                    fallbackIcon(false), fallbackIcon(true),    {"questionmark", nullptr}};
    // The spinner's picture depends on the look, so one name is collected for each of the three.
    for (const ThemeKey& key : {ThemeKey::velmorTheme, ThemeKey::qorTheme, ThemeKey::standardTheme})
        images.push_back(windowImage(spinnerImageName(key)));
    for (const char* stem : {"application_setting", "faq"}) {
        // Each look of a fixed button has its own set of five state icons, and all of them are
        // collected. The set is dereferenced unchecked, so every look has to carry one.
        for (const auto& look : fixedIcons(stem)) {
            const auto& set = *look.iconSet;
            for (const ImageRef& image :
                 {set.defaultIcon.get(), set.selectedIcon.get(), set.pressedIcon.get(), set.hoveredIcon.get(),
                  set.disabledIcon.get()})
                images.push_back(image);
        }
    }
    return images;
}

TEST(WindowArtwork, EveryImageTheWindowTheTrayAndTheKitNameIsAFileOfTheBuild) {
    ensureQtApplication();
    ASSERT_NE(lumora::sdk::mainBundle(), nullptr) << "LUMORA_MAIN_BUNDLE names the application's bundle";
    for (const ImageRef& image : windowImages()) {
        const auto path = lumora::sdk::imagePath(image);
        ASSERT_TRUE(path.has_value()) << image.name;
        // A path alone is not enough: QImage is null when the file cannot be read as a picture.
        EXPECT_FALSE(QImage(QString::fromStdString(path->string())).isNull()) << image.name;
        // The double-size picture is found by adding "@2x" to the name and has to measure exactly
        // twice as much each way: 20 by 30 needs 40 by 60.
        const auto twice = lumora::sdk::imagePath({image.name + "@2x", image.bundle});
        ASSERT_TRUE(twice.has_value()) << image.name << "@2x";
        EXPECT_EQ(QImage(QString::fromStdString(twice->string())).size(),
                  QImage(QString::fromStdString(path->string())).size() * 2)
            << image.name;
    }
    // The kit's own images, as its placeholder generator lists them.
    const auto list = lumora::sdk::sdkResourceBundle()->pathForResource("placeholder-images", "txt");
    ASSERT_TRUE(list.has_value());
    std::ifstream in(*list);
    int kitImages = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        ++kitImages;
        // The list holds file names, while imagePath() takes a name without its ending, so the
        // last four characters are cut: "x.png" is looked up as "x".
        EXPECT_TRUE(lumora::sdk::imagePath({line.substr(0, line.size() - 4), nullptr})) << line;
    }
    // Guards the loop above, which would pass without checking anything if the list were empty or
    // cut short.
    EXPECT_GT(kitImages, 30);
}

}  // namespace

namespace {

TEST_F(MainWindowView, TheFeatureListScrollsToItsLastButtonWhenItHoldsMoreThanFit) {
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) names.push_back("Feature " + std::to_string(i));
    // Replaced before the window is built, so that the sidebar is laid out with all twelve from
    // the start.
    plugins[0]->featureNames = names;
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    ASSERT_EQ(window.featureButtons().size(), 12u);
    QScrollArea* area = window.featureScroll()->scrollArea();
    QScrollBar* bar = area->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0) << "twelve buttons do not fit above the divider";
    EXPECT_EQ(bar->value(), 0);

    QWidget* last = window.featureButtons().back();
    // With margins of 0 the area scrolls just as far as the button needs, so ending at the maximum
    // means that nothing further can be scrolled to below it.
    area->ensureWidgetVisible(last, 0, 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The button's own position is relative to its parent, which moves when scrolled; mapped to
    // the viewport, it can be compared with what is visible.
    const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown)) << "the last button is wholly in view";
}

TEST_F(MainWindowView, AFewFeaturesDoNotScroll) {
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    ASSERT_EQ(window.featureButtons().size(), 2u);
    EXPECT_EQ(window.featureScroll()->scrollArea()->verticalScrollBar()->maximum(), 0);
    // Measured from the window's corner: the first button starts right below the list's top
    // padding, not centred in the room left over.
    EXPECT_EQ(window.featureButtons().front()->mapTo(&window, QPoint(0, 0)).y(),
              MainWindow::kFeatureListTop + MainWindow::kFeatureListPadding);
}

}  // namespace

namespace {

TEST_F(MainWindowView, ADropdownHeadTooNarrowForItsTextEndsItWithAnEllipsisBeforeTheChevron) {
    devices->deviceList.set({});
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    ASSERT_NE(dynamic_cast<SettingsPage*>(window.page()), nullptr);
    int heads = 0;
    for (QWidget* child : window.page()->findChildren<QWidget*>()) {
        auto* dropdown = dynamic_cast<lumora::sdk::DropdownView*>(child);
        if (!dropdown) continue;
        ++heads;
        const auto* head = dropdown->head();
        // The text is measured in the font and size that the head's look names, so the width can
        // be compared with the room the label has.
        const QFontMetricsF metrics(lumora::sdk::kitFont(lumora::sdk::DropdownHeadLook::kFontSize));
        EXPECT_LE(metrics.horizontalAdvance(head->shownText()), head->labelWidth())
            << head->text().toStdString();
        // Of the three heads this is the one whose text is wider than its label. It has to keep
        // its beginning and give up its end for the ellipsis.
        if (head->text() == "Auto(Depends on monitor)") {
            EXPECT_TRUE(head->shownText().endsWith(QChar(0x2026))) << head->shownText().toStdString();
            EXPECT_TRUE(head->shownText().startsWith("Auto(Depends"));
        } else {
            EXPECT_EQ(head->shownText(), head->text()) << "a text that fits is shown whole";
        }
    }
    // Without the count, a page with no dropdowns would pass the loop unchecked.
    EXPECT_EQ(heads, 3);
}

}  // namespace

namespace {

TEST_F(MainWindowView, TheBrightnessKeysSwitchEndsAtTheBlocksTrailingEdge) {
    devices->deviceList.set({});
    for (const auto& [look, trailing] : {std::pair{lumora::sdk::ThemeKey::standardTheme, 0},
                                         std::pair{lumora::sdk::ThemeKey::qorTheme, 7}}) {
        theme.selectTheme(look);
        MainWindow window(parts());
        window.show();
        queue->runUntilIdle();
        ASSERT_NE(dynamic_cast<SettingsPage*>(window.page()), nullptr);
        std::vector<lumora::sdk::SwitchButton*> switches;
        for (QWidget* child : window.page()->findChildren<QWidget*>())
            if (auto* button = dynamic_cast<lumora::sdk::SwitchButton*>(child)) switches.push_back(button);
        ASSERT_EQ(switches.size(), 1u);
        // The blocks start 35 points in and are 968 wide.
        EXPECT_EQ(switches[0]->geometry().right() + 1, 35 + 968 - trailing) << look.key();
    }
}

// A failed installation of the offered update is said on the settings page, and Update is offered again
// only once a check has looked at the list anew.
TEST_F(MainWindowView, AFailedUpdateIsSaidOnTheSettingsPageUntilTheNextCheck) {
    devices->deviceList.set({});
    for (const auto& look : {lumora::sdk::ThemeKey::standardTheme, lumora::sdk::ThemeKey::qorTheme,
                             lumora::sdk::ThemeKey::velmorTheme}) {
        const std::string name(lumora::sdk::themeKeyString(look));
        SCOPED_TRACE(name);
        theme.selectTheme(look);
        const auto shown = settingsOfferingAnUpdate();
        MainWindow& window = *shown;
        // Found by its object name. The label is there before anything fails and is merely empty,
        // so the pointer can be kept through the changes below.
        auto* failure = window.page()->findChild<QLabel*>("updateFailure");
        ASSERT_NE(failure, nullptr);
        lumora::sdk::KitButton* updateButton = nullptr;
        for (QWidget* child : window.page()->findChildren<QWidget*>())
            if (auto* button = dynamic_cast<lumora::sdk::KitButton*>(child);
                button && button->text() == "Update")
                updateButton = button;
        ASSERT_NE(updateButton, nullptr);
        EXPECT_TRUE(updateButton->isEnabled());
        EXPECT_TRUE(failure->text().isEmpty());

        // The reason alone does not make the sentence; the flag set next does. The sentence wraps
        // the reason in words that depend on the update mode.
        update->installFailure.set("Signature verification failed");
        update->installFailedSinceCheck.set(true);
        // "Manual" makes no check by itself: the sentence names the choice that checks.
        update->isAutoUpdateEnabled.set(false);
        EXPECT_EQ(failure->text().toStdString(),
                  "The update could not be installed: Signature verification failed. To try again, choose "
                  "\u201CAuto Update\u201D: it checks for updates at once.");
        EXPECT_TRUE(window.page()->rect().contains(failure->geometry())) << "the text fits in the page";
        update->isAutoUpdateEnabled.set(true);
        // The flag still stands after the switch back to automatic, so the failure remains but its
        // advice changes from choosing a mode to waiting for the next check.
        EXPECT_EQ(
            failure->text().toStdString(),
            "The update could not be installed: Signature verification failed. Update can be tried again "
            "after the next check for updates.");
        EXPECT_FALSE(updateButton->isEnabled()) << "the same package would fail the same way";
        EXPECT_TRUE(window.page()->rect().contains(failure->geometry())) << "the text fits in the page";
        if (const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS")) {
            std::filesystem::create_directories(folder);
            window.grab().save(
                QString::fromStdString(std::string(folder) + "/update-failed-" + name + ".png"));
        }

        update->installFailedSinceCheck.set(false);  // what the next published check does
        // installFailure still holds its text here: the label empties because the flag is gone.
        EXPECT_TRUE(failure->text().isEmpty());
        EXPECT_TRUE(updateButton->isEnabled());

        // No program opened the verified installer: said as the channel words it, and Update stays
        // offered (it opens the kept file).
        const std::string notOpened =
            "No program of this desktop opened the installer. Open \"a.pkg\" from its "
            "folder, /tmp/Updates, or press Update again to open it without a new "
            "download.";
        update->installFailure.set(notOpened);
        update->installerNotOpened.set(true);
        // With installerNotOpened the text is shown word for word, without the opening sentence
        // and the advice that a failed installation gets.
        EXPECT_EQ(failure->text().toStdString(), notOpened);
        EXPECT_TRUE(updateButton->isEnabled());
        EXPECT_TRUE(window.page()->rect().contains(failure->geometry())) << "the text fits in the page";
        if (const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS")) {
            window.grab().save(
                QString::fromStdString(std::string(folder) + "/update-not-opened-" + name + ".png"));
        }
        // The update object is shared by the windows of all three looks, and the next round
        // expects an empty label at its start.
        update->installerNotOpened.set(false);
        update->installFailure.set(std::nullopt);
    }
}

// A failure sentence that names a long real path (a data folder 120 characters deep) takes four lines
// and more: its block grows, so the divider under it is drawn below the text's last row in every look,
// read from the picture (the text's pixels are those the sentence adds), and the text is not cut.
TEST_F(MainWindowView, ALongFailureSentenceStaysAboveItsBlocksDivider) {
    std::string data = "/home/someone";
    while (data.size() < 120) data += "/calibration-archive";
    // Cut to an exact length: 13 characters and six times 20 make 133, of which 120 are kept. The
    // text's length is then the same wherever the test runs.
    data.resize(120);
    const std::string folder = data + "/Kavo/LumoraCenter/Updates";
    const std::pair<const char*, std::string> sentences[] = {
        {"stored", "The update cannot be stored: \"" + folder +
                       "\" is not a folder of yours (a file or a link is in its place). Move it away and try "
                       "again."},
        {"not opened",
         "No program of this desktop opened the installer. Open \"LumoraCenter-1.0.1.0.pkg\" from "
         "its folder, " +
             folder + ", or press Update again to open it without a new download."},
    };
    for (const auto& look : {lumora::sdk::ThemeKey::standardTheme, lumora::sdk::ThemeKey::qorTheme,
                             lumora::sdk::ThemeKey::velmorTheme}) {
        const std::string name(lumora::sdk::themeKeyString(look));
        theme.selectTheme(look);
        // rgb() gives an opaque value, and so does pixel() on an RGB32 picture, so the two can be
        // compared exactly.
        const QRgb divider = lumora::sdk::toQColor(theme.themedColor(ColorAsset::pageSectionDivider)).rgb();
        for (const auto& [kind, sentence] : sentences) {
            SCOPED_TRACE(name + ", " + kind);
            const auto settings = settingsOfferingAnUpdate();
            MainWindow& window = *settings;
            update->installFailure.set(sentence);
            // Compared as a std::string, since comparing the bare pointers would not compare the
            // words. Exactly one of the two flags below is set for each sentence.
            const bool notOpened = std::string(kind) == "not opened";
            update->installerNotOpened.set(notOpened);
            update->installFailedSinceCheck.set(!notOpened);
            auto* failure = window.page()->findChild<QLabel*>("updateFailure");
            ASSERT_NE(failure, nullptr);
            ASSERT_FALSE(failure->text().isEmpty());

            const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The label is hidden for a second picture, and the pixels that differ are the text's.
            // This relies on nothing else moving or changing between the two pictures.
            failure->hide();
            const QImage without = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            failure->show();
            const QRect text(failure->mapTo(&window, QPoint(0, 0)), failure->size());
            // Starting values that any differing pixel replaces; if none differs, bottom stays at
            // -1 and the assertion after the loop fails.
            int top = shown.height(), bottom = -1, right = -1;
            // Searches the full height of the window but just the label's columns, so rows painted
            // above or below the label's rectangle are counted too.
            for (int y = 0; y < shown.height(); ++y)
                for (int x = text.left(); x <= text.right(); ++x)
                    if (shown.pixel(x, y) != without.pixel(x, y)) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                        right = std::max(right, x);
                    }
            ASSERT_GE(bottom, top) << "the sentence paints";
            // Three lines span less than three line spacings from first to last row: with a
            // spacing of 16 that is at most 47, and 47 / 16 gives 2. A result of 3 therefore needs
            // a fourth line.
            EXPECT_GE((bottom - top) / QFontMetrics(failure->font()).lineSpacing(), 3)
                << "four lines or more";
            EXPECT_LT(right, text.right()) << "no line runs to the text's edge and is cut there";
            EXPECT_LE(failure->heightForWidth(failure->width()), failure->height()) << "no line is cut";

            // The block's divider: the first row below the text's top that the divider's colour fills
            // across the block, 35 points in and 968 wide, where the sentence is not shown.
            const QPoint block = window.page()->mapTo(&window, QPoint(35, 0));
            // A row counts as the divider when all 968 pixels have its colour; a single other
            // pixel rejects it, so text or an icon in that colour is not mistaken for it.
            const auto ruled = [&](const QImage& picture, int y) {
                for (int x = block.x(); x < block.x() + 968; ++x)
                    if (picture.pixel(x, y) != divider) return false;
                return true;
            };
            int line = -1;
            // Starts at the text's top, so that dividers of blocks further up are passed over, and
            // stops at the first row found.
            for (int y = top; y < without.height() && line < 0; ++y)
                if (ruled(without, y)) line = y;
            ASSERT_GE(line, 0) << "the block's divider is drawn";
            EXPECT_LT(bottom, line) << "the text's last row is above the divider's";
            // Looks at the same row with the sentence shown, so text that reaches into the divider
            // is caught even if it does not pass below it.
            EXPECT_TRUE(ruled(shown, line)) << "none of the text's pixels lie on the divider's row";
            if (const char* artifacts = std::getenv("LUMORA_TEST_ARTIFACTS")) {
                std::filesystem::create_directories(artifacts);
                shown.save(QString::fromStdString(std::string(artifacts) + "/update-long-path-" +
                                                  (notOpened ? "not-opened-" : "failed-") + name + ".png"));
            }
            // Put back for the next sentence and look, which use the same update object with a new
            // window.
            update->installFailedSinceCheck.set(false);
            update->installerNotOpened.set(false);
            update->installFailure.set(std::nullopt);
        }
    }
}

// Help with no browser to open it: the window says so and shows the address to copy; with a browser
// nothing is said.
TEST_F(MainWindowView, HelpThatNoBrowserOpensIsSaidWithItsAddress) {
    devices->deviceList.set({});
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    // Looks through the tree afresh on each call and takes just the visible dialogs, so a sheet
    // that is closed but not yet deleted does not count.
    const auto sheets = [&window] {
        std::vector<lumora::sdk::BasicDialogView*> found;
        for (QWidget* child : window.findChildren<QWidget*>())
            if (auto* dialog = dynamic_cast<lumora::sdk::BasicDialogView*>(child);
                dialog && dialog->isVisible())
                found.push_back(dialog);
        return found;
    };
    window.model().tapHelp();
    queue->runUntilIdle();
    EXPECT_TRUE(sheets().empty()) << "the browser opened it";

    browserOpens = false;
    // Two rounds, one for each button: the first sheet is left through "Copy Address", the second
    // through "OK". The second round also shows that an earlier sheet does not keep a new one from
    // coming.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        window.model().tapHelp();
        queue->runUntilIdle();
        const auto shown = sheets();
        ASSERT_EQ(shown.size(), 1u) << "each press that opens nothing says so";
        EXPECT_EQ(shown[0]->dialogTitle(), "No Browser Opened");
        lumora::sdk::KitButton* copy = nullptr;
        lumora::sdk::KitButton* ok = nullptr;
        for (auto* button : shown[0]->findChildren<lumora::sdk::KitButton*>()) {
            if (button->text() == "Copy Address") copy = button;
            if (button->text() == "OK") ok = button;
        }
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(ok, nullptr);
        if (press == 0) {
            copy->click();
            EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), window.model().helpPageAddress());
        } else {
            ok->click();
        }
        // Runs deletions that were put off with deleteLater(), which otherwise wait for an event
        // loop that the test does not run. The sheet and its buttons may be gone afterwards, so
        // their pointers are not used again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(sheets().empty());
    }
}

// Another program holds the keys when the switch is turned on: the block says so at once, keeps the
// switch (on, so the keys are taken when they come free, and able to be turned off), and says the keys
// are usable again once they are this program's.
TEST_F(MainWindowView, TheBrightnessKeysBlockSaysAtOnceWhenTheSwitchFindsTheKeysHeld) {
    devices->deviceList.set({});
    preferences->setIsMediaKeyBrightnessControlEnabled(false);
    // Captured by reference in the callback the window is given, so it has to live longer than the
    // window.
    bool otherHolds = true;
    auto p = parts();
    // As the tap answers: keys held elsewhere show only once an enabled switch asks for them.
    p.desktop.brightnessKeysTakenElsewhere = [this, &otherHolds] {
        return otherHolds && !tapSwitches.empty() && tapSwitches.back();
    };
    MainWindow window(std::move(p));
    window.show();
    queue->runUntilIdle();
    ASSERT_NE(dynamic_cast<SettingsPage*>(window.page()), nullptr);
    lumora::sdk::SwitchButton* keys = nullptr;
    // Takes the last switch it finds, which is unambiguous as long as the page has a single one.
    for (QWidget* child : window.page()->findChildren<QWidget*>())
        if (auto* button = dynamic_cast<lumora::sdk::SwitchButton*>(child)) keys = button;
    ASSERT_NE(keys, nullptr);
    const auto blockSays = [&window](const char* words) {
        for (QLabel* text : window.page()->findChildren<QLabel*>())
            if (text->text().contains(words)) return true;
        return false;
    };
    // The other program already holds the keys here, but the switch is off and nothing has asked
    // for them, so the usual words stand.
    EXPECT_TRUE(blockSays("the one adjusted"));

    keys->click();
    ASSERT_FALSE(tapSwitches.empty());
    EXPECT_TRUE(tapSwitches.back()) << "the switch turns the tap on";
    // Read straight after the click without running the queue, which is what makes it "at once".
    EXPECT_TRUE(blockSays("held by another program")) << "said as the switch turns on";
    EXPECT_FALSE(blockSays("the one adjusted"));
    // isVisibleTo() asks whether the switch would show if the page does, so the answer is about
    // the switch itself and not about the window being on screen.
    EXPECT_TRUE(keys->isVisibleTo(window.page()));
    EXPECT_TRUE(preferences->isMediaKeyBrightnessControlEnabled());

    keys->click();
    // The other program still holds the keys; the message goes because the switch no longer asks
    // for them.
    EXPECT_FALSE(blockSays("held by another program"));
    otherHolds = false;
    keys->click();
    EXPECT_TRUE(blockSays("the one adjusted"));
    EXPECT_TRUE(preferences->isMediaKeyBrightnessControlEnabled());
}

}  // namespace

namespace {

TEST_F(MainWindowView, PickingAMonitorRowMarksExactlyThatRecordSelected) {
    const auto first = monitor("NK27QG", "A1");
    const auto second = monitor("KR32U", "B2");
    const auto third = monitor("Z24", "C3");
    devices->deviceList.set({first, second, third});
    MainWindow window(parts());
    window.show();
    queue->runUntilIdle();
    auto* dropdown = static_cast<lumora::sdk::DropdownView*>(window.deviceDropdown());
    // The rows are reached by opening the list from its head, as a user would.
    dropdown->head()->click();
    ASSERT_EQ(dropdown->rows().size(), 3u);
    dropdown->rows()[2]->click();
    queue->runUntilIdle();

    // Returns "(none)" for a missing entry, so the checks can tell a record explicitly marked
    // "false" from one that was never marked.
    const auto mark = [](const lumora::sdk::LumoraDevicePtr& device) {
        const auto& info = device->deviceInformation();
        const auto found = info.find("isSelected");
        return found == info.end() ? std::string("(none)") : found->second;
    };
    EXPECT_EQ(mark(first), "false");
    EXPECT_EQ(mark(second), "false");
    EXPECT_EQ(mark(third), "true");
    // Compares the record itself and not its name, so a copy of the chosen monitor would not do.
    EXPECT_EQ(manager->currentDevice.get(), third);
    EXPECT_EQ(dropdown->model().headText(), "Z24");
    EXPECT_EQ(dropdown->list(), nullptr) << "a pick closes the list";
}

}  // namespace
namespace {

TEST_F(MainWindowView, AStoredLookChoiceSurvivesShowingTheSettingsPage) {
    for (const auto& [option, look] :
         {std::pair{kThemeOptionVelmor, lumora::sdk::ThemeKey::velmorTheme},
          std::pair{kThemeOptionGaming, lumora::sdk::ThemeKey::qorTheme},
          std::pair{kThemeOptionStandard, lumora::sdk::ThemeKey::standardTheme}}) {
        // The choice as the settings page stores it, then a start on a monitor of another look.
        defaults.setString(kThemeOptionKey, option);
        theme.selectTheme(look);
        // New records in every round, so that selection marks written by the previous window do
        // not carry over.
        devices->deviceList.set({monitor("NK27QG", "A1"), monitor("KR32U", "B2")});
        MainWindow window(parts());
        window.show();
        queue->runUntilIdle();
        window.model().tapApplicationSettings();
        queue->runUntilIdle();
        ASSERT_NE(dynamic_cast<SettingsPage*>(window.page()), nullptr);

        EXPECT_EQ(defaults.stringValue(kThemeOptionKey).value_or(""), option);
        EXPECT_EQ(theme.currentTheme(), look) << option;
        // A second environment over the same stored values plays the next start: it knows nothing
        // of the selectTheme() call above and can take the look just from what was saved.
        lumora::sdk::ThemeEnvironment restarted(defaults);
        EXPECT_EQ(restarted.currentTheme(), look) << option << ": the next start keeps the look";
    }
}

}  // namespace
