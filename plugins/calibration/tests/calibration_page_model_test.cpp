// The colour-calibration page apart from its widgets: modes, the choice, start, download offer.
#include <gtest/gtest.h>

#include <fstream>

#include "color_calibration_page_model.h"
#include "controller_fixture.h"
#include "recording_download.h"

namespace lumora::calibration {
namespace {

using namespace std::chrono_literals;
using testing::ControllerFixture;
using testing::RecordingDownload;

// A page model over the fixture's controller and a download that records its calls. Members are
// built in order, so the page exists before the constructor body sets the device, and it must pick
// up what the controller learns later.
struct CalibrationPageFixture : ControllerFixture {
    std::shared_ptr<RecordingDownload> download = std::make_shared<RecordingDownload>();
    ColorCalibrationPageModel page{controller->colorKController(), themeFromKey("noSuchTheme"), download,
                                   main};

    CalibrationPageFixture() { controller->setDevice(monitorNamed("KR32U")); }
};

TEST(CalibrationPage, UnknownThemeTakesTheVelmorColours) {
    CalibrationPageFixture f;
    EXPECT_EQ(f.page.theme(), ThemeManager::Velmor);
    EXPECT_EQ(f.page.colors().title, (ColorRef{"Brown#CDAC83"}));
    EXPECT_EQ(f.page.colors().note, (ColorRef{"Gray#EBEBEB", 0.7}));
}

TEST(CalibrationPage, ButtonsFollowTheControllersModesWheneverThePageWasBuilt) {
    CalibrationPageFixture f;
    // No button exists until appear() and the settling that follows have run.
    EXPECT_EQ(f.page.buttonCount(), 0u);
    f.page.appear();
    f.settle();
    EXPECT_EQ(f.page.buttonCount(), 5u);
    // Integer division rounds up here: (5 + 1) / 2 = 3, the third row holding a single button.
    EXPECT_EQ((f.page.buttonCount() + 1) / 2, 3u) << "two columns, three rows";
    EXPECT_EQ(f.download->calls, std::vector<std::string>{"check"});
    // A page built after the controller finished loading shows the buttons too.
    ColorCalibrationPageModel later(f.controller->colorKController(), ThemeManager::Standard, f.download,
                                    f.main);
    EXPECT_EQ(later.buttonCount(), 5u);
}

// Choosing replaces the earlier choice, and tapping the chosen index clears it to -1, the
// controller's value for no choice.
TEST(CalibrationPage, ATapChoosesTheSameTapUnchooses) {
    CalibrationPageFixture f;
    EXPECT_FALSE(f.page.startEnabled());
    f.page.tapMode(1);
    EXPECT_TRUE(f.page.isSelected(1));
    EXPECT_TRUE(f.page.startEnabled());
    f.page.tapMode(3);
    EXPECT_TRUE(f.page.isSelected(3) && !f.page.isSelected(1));
    f.page.tapMode(3);
    EXPECT_EQ(f.controller->colorKController()->selectedItem.get(), -1);
    EXPECT_FALSE(f.page.startEnabled());
}

TEST(CalibrationPage, MissingApplicationOffersTheDownload) {
    CalibrationPageFixture f;
    f.page.tapMode(0);
    f.page.tapStart();
    EXPECT_TRUE(f.page.isOfferOpen());
    f.page.offerCancel();
    EXPECT_FALSE(f.page.isOfferOpen());
    // Well past the 300 ms that a download waits, so an empty list shows that Cancel left nothing
    // pending.
    f.advance(1s);
    EXPECT_TRUE(f.download->calls.empty());

    // Cancel kept mode 0 chosen, so Start works again without another tap.
    f.page.tapStart();
    f.page.offerDownload();
    EXPECT_FALSE(f.page.isOfferOpen());
    // 290 ms is just short of the delay; the 10 ms below complete 300 ms, when the update is
    // called and the progress appears.
    f.advance(290ms);
    EXPECT_FALSE(f.page.isProgressShown());
    f.advance(10ms);
    EXPECT_EQ(f.download->calls, std::vector<std::string>{"update"});
    EXPECT_TRUE(f.page.isProgressShown());

    // A served failure closes the progress and leaves the message.
    f.download->failed.set("The installer's checksum does not match");
    f.download->progress.set(false);
    EXPECT_FALSE(f.page.isProgressShown());
    EXPECT_EQ(f.page.failureMessage(), "The installer's checksum does not match");
}

TEST(CalibrationPage, CancellingTheProgressStopsTheDownload) {
    CalibrationPageFixture f;
    // Raised straight on the download, so no update call comes before the cancel.
    f.download->progress.set(true);
    f.page.progressCancel();
    EXPECT_EQ(f.download->calls, std::vector<std::string>{"cancel"});
    EXPECT_FALSE(f.page.isProgressShown());
}

TEST(CalibrationPage, PresentApplicationIsStartedWithTheChosenMode) {
    const testing::StandInCalibrator calibrator("chromaset-calibrator-stand-in");
    const auto& script = calibrator.path;
    ControllerFixture f;
    ChromasetServices services = f.controller->services();
    services.settings.calibratorPath = script;
    const auto controller = ChromasetController::create(nullptr, f.host, f.logger, services);
    controller->setDevice(ControllerFixture::monitorNamed("KR32U"));
    ColorCalibrationPageModel page(controller->colorKController(), ThemeManager::QOR,
                                   std::make_shared<RecordingDownload>(), f.main);
    page.tapMode(2);  // DCI-P3
    page.tapStart();
    f.settle();
    EXPECT_FALSE(page.isOfferOpen());
    ASSERT_EQ(f.launches.size(), 1u);
    EXPECT_EQ(f.launches[0].path, script);
    // The monitor's name follows -m and the chosen mode's name follows -g; index 2 is the third
    // mode.
    EXPECT_EQ(f.launches[0].arguments, (std::vector<std::string>{"-m", "KR32U", "-d", "7", "-g", "DCI-P3"}));
}

}  // namespace
}  // namespace lumora::calibration
