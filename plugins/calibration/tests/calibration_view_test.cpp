// The colour-calibration page as widgets, offscreen: looks, the mode grid, the choice, the calibrator's
// offer, its download through the SDK's update channel, and the start of a present calibrator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <set>

#include "bundle_assets.h"
#include "chromaset_pages.h"
#include "color_calibration_view.h"
#include "lumora/platform/crypto.h"
#include "lumora/platform/workspace.h"
#include "lumora/testing/https_test_server.h"
#include "lumora/uikit/custom_scroll_view.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/theme_table.h"
#include "page_fixture.h"
#include "recording_download.h"

namespace lumora::calibration {
namespace {

using namespace std::chrono_literals;
using testing::PageFixture;
using testing::RecordingDownload;

// The page's widgets over a controller that has its monitor and dial. A test gets its view from
// page(), clicks real buttons, and looks at the open dialog through sheet() or dialogButton().
struct CalibrationPage : PageFixture {
    std::shared_ptr<RecordingDownload> download = std::make_shared<RecordingDownload>();

    explicit CalibrationPage(const std::string& themeKey = "velmorTheme") : PageFixture(themeKey) {
        controller->setDevice(monitorNamed("KR32U"));
        // The page is disabled while the dial is away, so clicks need it attached first.
        attachDial();
    }
    // Builds and shows a page, then settles, so the returned view already has its mode buttons.
    // The look goes to the page alone, while the fixture's theme goes to the kit's views. Without
    // a channel the page gets the recording download.
    ColorCalibrationView* page(ThemeManager look, std::shared_ptr<CalibratorDownload> channel = nullptr) {
        auto* view = new ColorCalibrationView(theme, controller->colorKController(), look, bundle,
                                              channel ? channel : download, main);
        showPage(view);
        settleAll();
        return view;
    }
    // Null both when no dialog is open and when the open one is of another type, so a non-null
    // result proves which dialog shows.
    template <typename Dialog>
    static Dialog* sheet(ColorCalibrationView& view) {
        return dynamic_cast<Dialog*>(view.sheetDialog());
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Finds a button at any depth by its exact text, or gives null. The dialog itself must not be
    // null.
    static sdk::KitButton* dialogButton(QWidget* dialog, const QString& label) {
        for (auto* button : dialog->findChildren<sdk::KitButton*>()) {
            if (button->text() == label) {
                return button;
            }
        }
        return nullptr;
    }
};

TEST(CalibrationView, TheBundleHoldsEveryImageAndColourThePagesName) {
    CalibrationPage f;
    // Stops the test here, since the loops below dereference the bundle.
    ASSERT_TRUE(f.bundle) << CHROMASET_BUNDLE_DIR;
    for (const auto& name : bundleImageNames()) {
        EXPECT_TRUE(f.bundle->pathForResource(name, "png")) << name;
    }
    for (const auto& name : bundleColorNames()) {
        // A colour that comes back clear counts as missing from the bundle.
        EXPECT_NE(sdk::namedColor(name, f.bundle), sdk::Color::clear()) << name;
    }
    // Spelled out in full, so that this name is checked even if the list of names changes.
    EXPECT_TRUE(f.bundle->pathForResource("QOR_kavo_qnc_icon_color_calibration_mode_dcip3_n", "png"));
}

TEST(CalibrationView, AnUnknownThemeKeyDrawsTheVelmorLook) {
    CalibrationPage f;
    // The kit's own views stop on a key of no look, so only the page is given one.
    ColorCalibrationView* view = f.page(themeFromKey("noSuchTheme"));
    EXPECT_EQ(view->model().theme(), ThemeManager::Velmor);
    EXPECT_EQ(view->titleLabel()->palette().color(QPalette::WindowText), QColor("#CDAC83"));
    const QColor note = view->noteLabel()->palette().color(QPalette::WindowText);
    // rgb() leaves the alpha out, so the opacity is checked apart on the next line.
    EXPECT_EQ(note.rgb(), QColor("#EBEBEB").rgb());
    // QColor stores alpha in integer steps, so 0.7 does not come back exactly.
    EXPECT_NEAR(note.alphaF(), 0.7, 0.01);
    EXPECT_EQ(view->noteLabel()->text(),
              "Each color calibration can only br performed on one display at a time.");
}

TEST(CalibrationView, FiveModesAreFiveButtonsInThreeRowsOfTwoColumns) {
    CalibrationPage f;
    ColorCalibrationView* view = f.page(ThemeManager::Velmor);
    ASSERT_EQ(view->modeButtons().size(), 5u);
    // The sets collapse equal coordinates, so their sizes are the numbers of distinct rows and
    // columns: five buttons give three y values and two x values.
    std::set<int> rows;
    std::set<int> columns;
    for (auto* button : view->modeButtons()) {
        rows.insert(button->y());
        columns.insert(button->x());
        EXPECT_EQ(button->height(), ColorCalibrationModeButton::kHeight);
    }
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(columns.size(), 2u);
    // Index 4 is the fifth button. Two to a row puts it in the third row, in the same column as
    // index 0.
    EXPECT_EQ(view->modeButtons()[4]->x(), view->modeButtons()[0]->x()) << "the last row holds one, leading";
    EXPECT_TRUE(f.savePicture("calibration-velmor.png"));
}

TEST(CalibrationView, CardsAreTitledByTheModeDetailTable) {
    CalibrationPage f;
    // Set before the page is shown, so that the modes it reads already include these. The page
    // then has nine cards, where the fixture's default gives five.
    f.vcp->capabilities = "E3(01 16 17 1E)";
    ColorCalibrationView* view = f.page(ThemeManager::Velmor);
    std::vector<std::string> titles;
    for (auto* button : view->modeButtons()) {
        titles.push_back(button->title().toStdString());
    }
    // Comparing whole vectors checks the order of the cards as well as their titles.
    EXPECT_EQ(titles, (std::vector<std::string>{"sRGB Mode", "Adobe RGB Mode", "DCI-P3 Mode", "BT. 2020 Mode",
                                                "Rec. 709 Mode", "Standard Mode", "User 1 Mode",
                                                "User 2 Mode", "User 3 Mode"}));
}

// Nine modes do not fit the grid's six places: they scroll under the kit's scroller, in every look.
TEST(CalibrationView, MoreThanSixModesScrollUnderTheKitsScroller) {
    // Each key themes the kit's views through the fixture and its look goes to the page, so the
    // pair has to name the same theme.
    const std::pair<const char*, ThemeManager> looks[] = {{"velmorTheme", ThemeManager::Velmor},
                                                          {"qorTheme", ThemeManager::QOR},
                                                          {"standardTheme", ThemeManager::Standard}};
    for (const auto& [key, look] : looks) {
        SCOPED_TRACE(key);
        // A new fixture for each look, so no controller state or widget carries over from the one
        // before.
        CalibrationPage f(key);
        f.vcp->capabilities = "E3(01 16 17 1E)";
        ColorCalibrationView* view = f.page(look);
        ASSERT_EQ(view->modeButtons().size(), 9u);
        // The kit's view has no meta-object of its own, so findChild() cannot tell it apart.
        sdk::CustomScrollView* scroll = nullptr;
        for (QWidget* child : view->findChildren<QWidget*>()) {
            // Keeps the first match and skips the cast for the remaining children.
            scroll = scroll ? scroll : dynamic_cast<sdk::CustomScrollView*>(child);
        }
        ASSERT_NE(scroll, nullptr);
        // The last card is the one furthest down, so it has to be inside the scroller to be
        // reachable.
        EXPECT_TRUE(scroll->isAncestorOf(view->modeButtons().back()));
        EXPECT_TRUE(scroll->scroller()->isVisible());
        // Qt's own scroll bars may exist as children, but none may be visible beside the kit's
        // scroller.
        for (auto* bar : view->findChildren<QScrollBar*>()) {
            EXPECT_FALSE(bar->isVisible()) << "no default scroll bar";
        }
        // The key is part of the name, so the looks do not overwrite each other's pictures.
        EXPECT_TRUE(f.savePicture(std::string("calibration-") + key + "-nine-modes.png"));
    }
}

TEST(CalibrationView, APageBuiltAfterTheControllerLoadedShowsItsModes) {
    CalibrationPage f;
    // Loads the modes with no view in existence, so every change event has passed before the page
    // is built.
    f.controller->colorKController()->loadCapabilities(ThemeManager::Standard);
    f.settle();
    ASSERT_TRUE(f.controller->colorKController()->isInitUserConfigCompleted.get());
    // Built by hand because page() would also show and settle it, and buttons that came only then
    // would look the same as buttons made in the constructor.
    auto* view = new ColorCalibrationView(f.theme, f.controller->colorKController(), ThemeManager::Standard,
                                          f.bundle, f.download, f.main);
    EXPECT_EQ(view->modeButtons().size(), 5u) << "before it is shown, with no change event";
    // The view was never given to showPage() and has no parent passed to it, so the test frees it.
    delete view;
}

// The widget side of the model's choice: a click changes the card's look and the Start button
// together. One card at most is chosen, so choosing index 3 releases index 1, and clicking index 3
// again leaves none and disables Start.
TEST(CalibrationView, ATapChoosesTheSameTapUnchoosesAndStartFollows) {
    CalibrationPage f;
    ColorCalibrationView* view = f.page(ThemeManager::Standard);
    const auto& buttons = view->modeButtons();
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_FALSE(view->startButton()->isEnabled());
    f.click(buttons[1]);
    EXPECT_TRUE(buttons[1]->isSelected());
    // The dot is an optional colour, present on a chosen card.
    EXPECT_TRUE(buttons[1]->colors().indicatorDot.has_value());
    EXPECT_TRUE(view->startButton()->isEnabled());
    f.click(buttons[3]);
    EXPECT_TRUE(buttons[3]->isSelected());
    EXPECT_FALSE(buttons[1]->isSelected());
    EXPECT_TRUE(f.savePicture("calibration-standard-chosen.png"));
    f.click(buttons[3]);
    EXPECT_FALSE(buttons[3]->isSelected());
    EXPECT_FALSE(view->startButton()->isEnabled());
}

// Follows one page through the offer twice, first cancelled and then accepted. The recording
// download never fetches anything, so the test itself moves the progress by setting its fraction.
TEST(CalibrationView, AMissingCalibratorIsOfferedAndDownloadsAfterAThirdOfASecond) {
    CalibrationPage f("qorTheme");
    ColorCalibrationView* view = f.page(ThemeManager::QOR);
    f.click(view->modeButtons()[0]);
    f.click(view->startButton());
    auto* offer = CalibrationPage::sheet<sdk::BasicDialogView>(*view);
    ASSERT_NE(offer, nullptr);
    EXPECT_GE(offer->dialogWidth(), 466);
    EXPECT_EQ(offer->dialogHeight(), 354);
    EXPECT_TRUE(f.savePicture("calibration-qor-offer.png"));

    f.click(CalibrationPage::dialogButton(offer, "Cancel"));
    EXPECT_EQ(view->sheetDialog(), nullptr);
    // A full second is more than three times the 300 ms delay, so a download left pending by
    // Cancel would have been recorded by now. The single "check" comes from showing the page.
    f.advance(1s);
    EXPECT_TRUE(f.download->calls == std::vector<std::string>{"check"}) << "no download after Cancel";

    // The mode is still chosen after Cancel, so Start is enabled and opens a second offer. The
    // first offer's pointer must not be used any more, hence the new lookup.
    f.click(view->startButton());
    offer = CalibrationPage::sheet<sdk::BasicDialogView>(*view);
    ASSERT_NE(offer, nullptr);
    f.click(CalibrationPage::dialogButton(offer, "Download"));
    EXPECT_EQ(view->sheetDialog(), nullptr) << "the offer closes at once";
    // 290 ms stay below the delay and no dialog shows; the next 10 ms reach 300 ms, which calls
    // the update and opens the progress.
    f.advance(290ms);
    EXPECT_EQ(view->sheetDialog(), nullptr);
    f.advance(10ms);
    // The last call is compared, as "check" already stands first in the list.
    EXPECT_EQ(f.download->calls.back(), "update");
    EXPECT_NE(CalibrationPage::sheet<sdk::DownloadProgressView>(*view), nullptr);
    f.download->fraction.set(0.25);
    // The fraction is shown as a percentage with two decimals: 0.25 becomes 25.00 %.
    EXPECT_EQ(CalibrationPage::sheet<sdk::DownloadProgressView>(*view)->model().percentText(), "25.00 %");
    EXPECT_TRUE(f.savePicture("calibration-qor-progress.png"));
}

// The SDK's channel of the calibrator against a local server; its queues are the test's.
struct ServedCalibrator : CalibrationPage {
    // Written with a plain space for the server's paths, while the URL in serve() has the same
    // space as %20. Change both together, or the listed package will not be found.
    static constexpr const char* kFolder = "/pub/Kavo/LCD Monitors/App/LumoraCenterMacOS/";
    lumora::testing::HttpsTestServer server;
    // Serves as both the check queue and the install queue. Nothing on it runs until runAll(),
    // which lets a test stop with a check or an installation still waiting.
    std::shared_ptr<platform::ManualQueue> work = std::make_shared<platform::ManualQueue>();
    // Of this process: two test runs on one machine each have their own.
    std::filesystem::path downloads =
        std::filesystem::temp_directory_path() / ("chromaset-view-downloads-" + std::to_string(::getpid()));
    std::shared_ptr<sdk::SoftwareUpdateInformation> channel;
    lumora::testing::Ed25519TestKey key;
    // Records what is opened, so a test can tell whether an installer was opened without opening
    // one.
    std::shared_ptr<platform::RecordingWorkspace> workspace =
        std::make_shared<platform::RecordingWorkspace>();

    ServedCalibrator() {
        sdk::SoftwareUpdateSettings settings;
        settings.downloadHost = server.hostAndPort();
        settings.caFile = server.caFile();
        settings.signingPublicKey = key.publicKeyPem();
        settings.workspace = workspace;
        settings.downloadFolder = downloads;
        settings.checkQueue = work;
        settings.installQueue = work;
        // The fixture's main queue, so the channel's callbacks and the page's run in the same
        // order of turns that the test drives.
        settings.mainQueue = main;
        channel =
            sdk::SoftwareUpdateInformation::create("Chromaset/UpdateInformation.txt", false, false, settings);
    }
    // Removes the folder and all it holds, so that no installer is left in the temporary directory
    // after the test.
    ~ServedCalibrator() { std::filesystem::remove_all(downloads); }
    // What the download folder holds but its lock.
    std::vector<std::filesystem::path> installersLeft() const {
        std::vector<std::filesystem::path> files;
        // With the error code a folder that does not exist gives an empty range instead of an
        // exception, and the result is then empty.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(downloads, ignored)) {
            const auto name = entry.path().filename();
            // These two entries are passed over; whatever else is in the folder counts as left
            // behind.
            if (name != ".downloads.lock" && name != ".installers") {
                files.push_back(entry.path());
            }
        }
        return files;
    }
    // Publishes the list with one package, the package and its signature. The signature is made
    // from the very bytes served, so it fits in every case, while the checksum is the caller's:
    // passing one that differs makes the checksum the thing that fails.
    void serve(const std::string& installer, const std::string& checksum) {
        sdk::SoftwareUpdateModel model;
        model.title = "Calibrator";
        model.version = "2.0.1";
        model.downloadURL = "https://" + server.hostAndPort() +
                            "/pub/Kavo/LCD%20Monitors/App/LumoraCenterMacOS/Chromaset/Calibrator.pkg";
        model.checksum = checksum;
        server.serve(std::string(kFolder) + "Chromaset/UpdateInformation.txt", "[" + model.toJson() + "]",
                     200, "text/plain");
        server.serve(std::string(kFolder) + "Chromaset/Calibrator.pkg", installer);
        server.serve(std::string(kFolder) + "Chromaset/Calibrator.pkg.sig", key.sign(installer));
    }
    void runAll() {
        // Work on one queue may post to the other, so both are run until a round in which neither
        // did anything. The sum matters: with || a busy work queue would keep the main queue from
        // running in that round.
        while (work->runUntilIdle() + main->runUntilIdle() > 0) {
        }
        QApplication::processEvents();
    }
    // The page over this channel, after its check, with a mode chosen and "Download" taken 0.3 s ago: the
    // installation is queued.
    ColorCalibrationView* downloadingPage() {
        // The fixture's recording download is not used here; the page talks to the real channel
        // through the adapter.
        ColorCalibrationView* view =
            page(ThemeManager::Velmor, std::make_shared<UpdateChannelDownload>(channel));
        // Lets the check fetch the list first. Without it "Download" would find no package and
        // report that the list is still being checked.
        runAll();
        click(view->modeButtons()[0]);
        click(view->startButton());
        click(CalibrationPage::dialogButton(view->sheetDialog(), "Download"));
        advance(std::chrono::milliseconds(300));
        return view;
    }
};

TEST(CalibrationView, AServedFailureClosesTheProgressAndShowsWhy) {
    ServedCalibrator f;
    // The listed checksum is not that of the served text, so the installation has to refuse the
    // file after downloading it.
    f.serve("not the installer that was listed", std::string(64, '0'));
    ColorCalibrationView* view =
        f.page(ThemeManager::Velmor, std::make_shared<UpdateChannelDownload>(f.channel));
    f.runAll();
    // Without a package the dialog below would be a failure too, but for another reason, so the
    // test stops here.
    ASSERT_TRUE(f.channel->latestPackage.get()) << "the page's check found the package";
    f.click(view->modeButtons()[0]);
    f.click(view->startButton());
    f.click(CalibrationPage::dialogButton(view->sheetDialog(), "Download"));
    f.advance(300ms);
    // The installation is only queued at this point, so the progress is still up.
    ASSERT_NE(CalibrationPage::sheet<sdk::DownloadProgressView>(*view), nullptr);
    // Runs the queued installation: it downloads the file, finds the mismatch, lowers the progress
    // and reports the failure, which takes the progress dialog's place.
    f.runAll();
    EXPECT_FALSE(f.channel->showDownloadProgress.get());
    auto* failure = CalibrationPage::sheet<sdk::BasicDialogView>(*view);
    ASSERT_NE(failure, nullptr) << "the progress gave way to the failure";
    EXPECT_EQ(view->model().failureMessage(),
              "The downloaded installer is not the one the list names (its checksum differs), so it was not "
              "opened. Try again later.");
    EXPECT_TRUE(f.savePicture("calibration-velmor-failure.png"));
    f.click(CalibrationPage::dialogButton(failure, "OK"));
    EXPECT_EQ(view->sheetDialog(), nullptr);
    EXPECT_TRUE(f.downloads.empty() || !std::filesystem::exists(f.downloads / "Calibrator.pkg"))
        << "an unverified installer is not kept";
}

// "Download" without a package says why: the list is still being fetched, it could not be fetched
// (and is fetched again), or it lists none.
TEST(CalibrationView, DownloadWithoutAPackageSaysWhetherTheListIsCheckedFailedOrEmpty) {
    ServedCalibrator f;
    const std::string list = std::string(ServedCalibrator::kFolder) + "Chromaset/UpdateInformation.txt";
    ColorCalibrationView* view =
        f.page(ThemeManager::Velmor, std::make_shared<UpdateChannelDownload>(f.channel));
    // Goes from Start through the offer to the message, and returns the message with the dialog's
    // title. It ends with OK, so the page has no dialog open and can be used for the next step.
    const auto download = [&] {
        // A second tap would unchoose the mode and disable Start, and the choice lasts from one
        // step to the next.
        if (!view->model().isSelected(0)) {
            f.click(view->modeButtons()[0]);
        }
        f.click(view->startButton());
        f.click(CalibrationPage::dialogButton(view->sheetDialog(), "Download"));
        f.advance(300ms);
        auto* sheet = CalibrationPage::sheet<sdk::BasicDialogView>(*view);
        // ASSERT_NE returns nothing and so cannot be used in a lambda that returns a pair; the
        // check is an EXPECT, and the title below is guarded against null.
        EXPECT_NE(sheet, nullptr);
        // Message and title are read before OK, which closes the sheet.
        const auto message = view->model().failureMessage();
        const std::string title = sheet ? sheet->dialogTitle() : "";
        f.click(CalibrationPage::dialogButton(view->sheetDialog(), "OK"));
        return std::pair(message.value_or(""), title);
    };
    struct Step {
        const char* name;
        std::optional<std::string> list;  // none: the server answers 404
        // When false, the page's check stays waiting on the work queue, which is what "still being
        // fetched" means here.
        bool checkRuns;
        std::string_view message;
        std::string_view title;
    };
    // The order matters, as the steps share one page, channel and server. The first leaves the
    // page's check waiting; the second removes the list and then runs that check, which gets the
    // 404; the third relies on the new fetch made at the end of the second, which found an empty
    // list.
    for (const auto& step : std::vector<Step>{
             {"list still being fetched", "[]", false, kCheckingCalibratorMessage,
              "Calibrator Not Ready Yet"},
             {"no list (404)", std::nullopt, true, kCalibratorListFailedMessage, "Download Failed"},
             {"empty list", "[]", true, kNoCalibratorMessage, "Download Failed"}}) {
        SCOPED_TRACE(step.name);
        if (step.list) {
            f.server.serve(list, *step.list, 200, "text/plain");
        } else {
            f.server.remove(list);
        }
        if (step.checkRuns) {
            f.runAll();
        }
        const auto [message, title] = download();
        EXPECT_EQ(message, step.message);
        EXPECT_EQ(title, step.title) << "nothing failed while the list is still being fetched";
        if (!step.list) {
            // Counted after the failure was shown but before the queues run. "Download" on a
            // failed list has queued a new check, so runAll() must raise the count by exactly one.
            const int fetches = f.server.requestCount(list);
            f.server.serve(list, "[]", 200, "text/plain");
            f.runAll();
            EXPECT_EQ(f.server.requestCount(list), fetches + 1) << "a failed list is fetched again";
        }
    }
}

// While the file is checked the dialog says "Verifying" over a full bar; without any size it shows a
// moving bar and no percentage.
TEST(CalibrationView, TheProgressSaysVerifyingAndHasNoPercentageWithoutASize) {
    ServedCalibrator f;
    ColorCalibrationView* view =
        f.page(ThemeManager::Standard, std::make_shared<UpdateChannelDownload>(f.channel));
    // The channel's values are set directly, so no server, package or installation takes part.
    f.channel->showDownloadProgress.set(true);
    // A negative progress stands for an unknown size: the bar has no end and the percentage is
    // empty.
    f.channel->downloadProgress.set(-1);
    auto* progress = CalibrationPage::sheet<sdk::DownloadProgressView>(*view);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->model().isIndeterminate());
    EXPECT_EQ(progress->model().percentText(), "");
    EXPECT_TRUE(f.savePicture("calibration-standard-progress-unknown-size.png"));
    // The same dialog stays open through these changes, so the pointer taken above remains valid
    // and its model follows the channel.
    f.channel->downloadProgress.set(1.0);
    f.channel->isVerifying.set(true);
    EXPECT_EQ(progress->model().statusText(), "Verifying");
    EXPECT_TRUE(f.savePicture("calibration-standard-verifying.png"));
    f.channel->isVerifying.set(false);
    EXPECT_EQ(progress->model().statusText(), "Downloading");
}

TEST(CalibrationView, CancellingTheProgressStopsTheDownloadThenTheUpdate) {
    ServedCalibrator f;
    ColorCalibrationView* view =
        f.page(ThemeManager::Velmor, std::make_shared<UpdateChannelDownload>(f.channel));
    // Bare handles stand for the running transfer and the update around it. They only record
    // whether they were cancelled.
    const auto download = std::make_shared<sdk::TaskHandle>();
    const auto update = std::make_shared<sdk::TaskHandle>();
    f.channel->currentDownloadTask.set(download);
    f.channel->updateTask.set(update);
    // Raised after both tasks are in place, so that Cancel finds them.
    f.channel->showDownloadProgress.set(true);
    auto* progress = CalibrationPage::sheet<sdk::DownloadProgressView>(*view);
    ASSERT_NE(progress, nullptr);
    f.click(progress->cancelButton());
    EXPECT_TRUE(download->isCancelled());
    EXPECT_TRUE(update->isCancelled());
    EXPECT_FALSE(f.channel->showDownloadProgress.get());
    // Lets Qt handle what is still posted before the page is asked for its dialog.
    QApplication::processEvents();
    EXPECT_EQ(view->sheetDialog(), nullptr);
}

// The host drops the page when the user goes elsewhere: the download it started ends with it, so no
// installer opens later while the user looks at another page.
TEST(CalibrationView, LeavingThePageStopsItsDownloadAndOpensNothing) {
    ServedCalibrator f;
    const std::string installer = "calibrator installer";
    // The checksum and the signature both fit, so this installation would succeed and open the
    // installer if it were allowed to run. Only the page's departure can keep the lists below
    // empty.
    f.serve(installer, platform::toHex(platform::sha256(platform::asBytes(installer))));
    ColorCalibrationView* view = f.downloadingPage();
    ASSERT_NE(CalibrationPage::sheet<sdk::DownloadProgressView>(*view), nullptr);
    // The installation is queued but has not started. Destroying the view must cancel it, and what
    // is left on the queues must not need the view.
    delete view;
    // Gives any remaining work its chance to run, since checking straight after the deletion would
    // prove nothing.
    f.runAll();
    EXPECT_TRUE(f.workspace->opened().empty());
    EXPECT_TRUE(f.installersLeft().empty());
}

TEST(CalibrationView, APresentCalibratorIsStartedWithTheChosenMode) {
    const testing::StandInCalibrator calibrator("chromaset-view-calibrator");
    const auto& script = calibrator.path;
    CalibrationPage f;
    // A copy of the fixture's services with just the calibrator's path changed, so the launch is
    // still recorded in f.launches.
    ChromasetServices services = f.controller->services();
    services.settings.calibratorPath = script;
    // Replaces the controller before page() is called, because the page takes its colour
    // controller from f.controller at that moment.
    f.controller = ChromasetController::create(nullptr, f.host, f.logger, services);
    f.controller->setDevice(testing::ControllerFixture::monitorNamed("KR32U"));
    // The fixture's constructor attached the dial to the controller just replaced, so the new one
    // needs its monitor and its dial again.
    f.attachDial();
    ColorCalibrationView* view = f.page(ThemeManager::Velmor);
    f.click(view->modeButtons()[2]);  // DCI-P3
    f.click(view->startButton());
    f.settleAll();
    // No dialog means that the calibrator was found and the download was not offered.
    EXPECT_EQ(view->sheetDialog(), nullptr);
    ASSERT_EQ(f.launches.size(), 1u);
    EXPECT_EQ(f.launches[0].path, script);
    // The title of the third card, index 2, is "DCI-P3 Mode", but the argument after -g is the
    // bare "DCI-P3".
    EXPECT_EQ(f.launches[0].arguments, (std::vector<std::string>{"-m", "KR32U", "-d", "7", "-g", "DCI-P3"}));
}

TEST(CalibrationView, TheWholePageIsDisabledWhileTheDialIsAway) {
    CalibrationPage f;
    ColorCalibrationView* view = f.page(ThemeManager::Velmor);
    f.controller->handleHIDDeviceRemoved(nullptr);
    // The removal reaches the page through the queues, so the widgets are looked at only after
    // they settle.
    f.settleAll();
    EXPECT_FALSE(view->startButton()->isEnabled());
    // isEnabled() is also false when an ancestor is disabled, so a card need not be switched off
    // itself for this to hold.
    EXPECT_FALSE(view->modeButtons()[0]->isEnabled());
    EXPECT_TRUE(f.savePicture("calibration-velmor-disconnected.png"));
}

}  // namespace
}  // namespace lumora::calibration
