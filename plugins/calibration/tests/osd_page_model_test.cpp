// The on-screen-display page apart from its widgets: picture layers, hover preview and choices.
#include <gtest/gtest.h>

#include <algorithm>

#include "controller_fixture.h"
#include "osd_control_page_model.h"

namespace lumora::calibration {
namespace {

using testing::ControllerFixture;

// Keeps the order of the layers, so comparing the result checks the drawing order along with the
// names.
std::vector<std::string> images(const std::vector<PictureLayer>& layers) {
    std::vector<std::string> names;
    for (const auto& layer : layers) {
        names.push_back(layer.image);
    }
    return names;
}

// The controller belongs to the base class and is therefore ready when osd is initialised from it.
struct OsdPageFixture : ControllerFixture {
    std::shared_ptr<OSDControlController> osd = controller->osbCtrlController();

    // Brings the page's controller to its loaded state. The monitor's answers are scripted before
    // the device is set, so that no read can come too early. The ten-attempt limit on reads makes
    // readFailures = 10 an assignment that is never read.
    void load(const std::string& capabilities, std::uint32_t shortcuts, int readFailures = 0) {
        vcp->capabilities = capabilities;
        vcp->shortcuts = shortcuts;
        vcp->shortcutReadFailures = readFailures;
        controller->setDevice(monitorNamed("JN27Q"));
        attachDial();
        // The 3 in the fourth byte reports the interface as already in osd_control, so the
        // handshake needs no switch.
        hid->replies.push_back({0x0A, 0x00, 0x00, 0x03, 0x00});
        osd->loadCapabilities(ThemeManager::Velmor);
        settle();
        // Drops whatever loading wrote, so a test sees only the writes it causes itself.
        vcp->writes.clear();
    }
};

// Nothing has been loaded here. The page must then show just the panel and its two fixed keys, and
// ignore both hovering and choices.
TEST(CalibrationOsdPage, WithoutOptionsThereAreNoTopKeysAndNoPreview) {
    OsdPageFixture f;
    OSDControlPageModel page(f.osd, themeFromKey("someUnknownTheme"));
    EXPECT_EQ(images(page.pictureLayers()),
              (std::vector<std::string>{"Velmor_kavo_qnc_icon_osd_control_n",
                                        "Velmor_kavo_qnc_icon_osd_control_input_n",
                                        "Velmor_kavo_qnc_icon_osd_control_exit_n"}));
    page.optionHovering(1, true, 0);
    EXPECT_FALSE(page.preview(1));
    EXPECT_FALSE(page.dropdownsEnabled());
    page.optionChosen(1, 0);
    EXPECT_EQ(f.osd->selectedItem1.get(), 0);
    EXPECT_TRUE(f.vcp->written(sdk::vcp::kShortcuts).empty());
}

// The options follow the capability list: row 0 is 0x03 brightness, row 1 is 0x0B volume, row 2 is
// 0x08 hdr. The assignment 0x0803 puts its low byte, brightness, on key 1.
TEST(CalibrationOsdPage, HoverPreviewsOnTheTopKeyAndLeavingShowsTheChoiceAgain) {
    OsdPageFixture f;
    f.load("FB(03 0B 08)", 0x0803);
    OSDControlPageModel page(f.osd, ThemeManager::Velmor);
    // Asks the page for its layers anew on each call. Index 2 is the first top key only while both
    // keys have a function and no highlight is shown.
    const auto topKey1 = [&page] { return page.pictureLayers()[2].image; };
    EXPECT_EQ(topKey1(), "Velmor_kavo_qnc_icon_osd_control_brightness_n");
    page.optionHovering(1, true, 1);
    EXPECT_EQ(topKey1(), "Velmor_kavo_qnc_icon_osd_control_volume_n");
    EXPECT_EQ(f.osd->selectedItem1.get(), 0) << "a preview never writes the controller";
    // The controller reloads meanwhile; leaving shows its current choice, not an old copy.
    f.osd->selectedItem1.set(2);
    page.optionHovering(1, false, 1);
    EXPECT_EQ(topKey1(), "Velmor_kavo_qnc_icon_osd_control_hdr_n");
}

// Key 1 takes row 1, code 0x0B, and key 2 keeps 0x08. Both travel in one value, 0x08 above 0x0B,
// hence 0x080B.
TEST(CalibrationOsdPage, AChoiceAfterInitialisationIsOneWrite) {
    OsdPageFixture f;
    f.load("FB(03 0B 08)", 0x0803);
    OSDControlPageModel page(f.osd, ThemeManager::Velmor);
    ASSERT_TRUE(page.dropdownsEnabled());
    // The preview is started on purpose, so that the last check shows the choice ending it.
    page.optionHovering(1, true, 1);
    page.optionChosen(1, 1);
    f.settle();
    EXPECT_EQ(f.vcp->written(sdk::vcp::kShortcuts), std::vector<std::uint32_t>{0x080B});
    EXPECT_FALSE(page.preview(1));
}

// Initialisation completes even though all ten reads fail, so the completed flag alone must not
// enable the dropdowns. Saving a choice needs the other key's code as well, and that is not known
// here.
TEST(CalibrationOsdPage, AnAssignmentThatCouldNotBeReadLeavesTheDropdownsDisabled) {
    OsdPageFixture f;
    f.load("FB(03 0B 08)", 0x0803, 10);
    OSDControlPageModel page(f.osd, ThemeManager::Velmor);
    EXPECT_TRUE(f.osd->isInitCompleted.get());
    EXPECT_FALSE(page.dropdownsEnabled()) << "a choice could not be saved";
    page.optionChosen(1, 1);
    f.settle();
    EXPECT_TRUE(f.vcp->written(sdk::vcp::kShortcuts).empty());
}

// An assignment that could not be read shows none (not the defaults), and the page says so; a save in
// flight takes no further choice, and one that failed is said too.
TEST(CalibrationOsdPage, AnAssignmentNotReadOrNotSavedIsSaid) {
    OsdPageFixture unread;
    unread.load("FB(01 02 03 0B)", 0x0B03, 10);
    OSDControlPageModel page(unread.osd, ThemeManager::Velmor);
    // The three that remain are the panel and its input and exit keys.
    EXPECT_EQ(page.pictureLayers().size(), 3u) << "no function on either top key";
    for (const auto& rows :
         {unread.osd->shortcutDropdwonOptions1.get(), unread.osd->shortcutDropdwonOptions2.get()}) {
        EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const auto& row) { return row.isSelected(); }));
    }
    EXPECT_EQ(page.shortcutProblem(), "The shortcut assignment could not be read from the monitor.");

    OsdPageFixture saved;
    saved.load("FB(03 0B 08)", 0x0803);
    OSDControlPageModel choices(saved.osd, ThemeManager::Velmor);
    EXPECT_EQ(choices.shortcutProblem(), std::nullopt);
    // Enough failures for all ten attempts of one save. The counter is then at 0, so the later
    // save goes through.
    saved.vcp->failWrites = 10;
    choices.optionChosen(1, 1);
    EXPECT_FALSE(choices.dropdownsEnabled()) << "while the choice is being saved";
    EXPECT_EQ(choices.statusLine(), std::string(OSDControlPageModel::kSavingShortcutsText)) << "and says so";
    // Arrives while the first save is still under way and must be ignored. Had it been taken, key
    // 2 would have received row 0 and a value of 0x030B would appear among the writes.
    choices.optionChosen(2, 0);
    saved.settle();
    EXPECT_EQ(saved.vcp->written(sdk::vcp::kShortcuts), std::vector<std::uint32_t>(10, 0x080B));
    EXPECT_TRUE(choices.dropdownsEnabled());
    EXPECT_EQ(choices.shortcutProblem(), "The shortcut assignment could not be saved to the monitor.");
    // Choosing the same row again has to start a new save, since the failed one never reached the
    // monitor.
    choices.optionChosen(1, 1);
    saved.settle();
    EXPECT_EQ(choices.shortcutProblem(), std::nullopt) << "a save that worked clears it";
}

// Hovering over the first dropdown and opening the second each light up their own key. The seven
// layers are the three fixed ones, two functions and two highlights.
TEST(CalibrationOsdPage, HighlightsFollowTheDropdownsUnderTheKeys) {
    OsdPageFixture f;
    f.load("FB(03 0B)", 0x0B03);
    OSDControlPageModel page(f.osd, ThemeManager::Standard);
    page.isSettingHovering[0] = true;
    page.isSettingDropdownVisible[1] = true;
    const auto layers = page.pictureLayers();
    ASSERT_EQ(layers.size(), 7u);
    EXPECT_EQ(layers[1].image, "STD_kavo_qnc_icon_osd_control_setting1_h");
    EXPECT_EQ(layers[2].image, "STD_kavo_qnc_icon_osd_control_setting2_h");
    // Layers with equal z pass this check. It only demands that none lies below the one before it.
    EXPECT_TRUE(std::is_sorted(layers.begin(), layers.end(),
                               [](const PictureLayer& a, const PictureLayer& b) { return a.z < b.z; }));
    // The second highlight reaches 9.7 beyond the right edge of the picture, so a container that
    // clips to the picture's size would cut it off.
    EXPECT_DOUBLE_EQ(layers[2].leading + layers[2].width, OSDControlPageModel::kPictureSize + 9.7);
}

// QOR has its own panel picture but borrows the key pictures of Velmor, so the prefix cannot be
// taken from the theme for every layer.
TEST(CalibrationOsdPage, TheGamingLookHasASquarePanelAndTheVelmorKeys) {
    OsdPageFixture f;
    OSDControlPageModel page(f.osd, ThemeManager::QOR);
    EXPECT_EQ(page.panelCornerRadius(), 0);
    EXPECT_EQ(OSDControlPageModel(f.osd, ThemeManager::Velmor).panelCornerRadius(), 8);
    EXPECT_EQ(images(page.pictureLayers()),
              (std::vector<std::string>{"QOR_kavo_qnc_icon_osd_control_n",
                                        "Velmor_kavo_qnc_icon_osd_control_input_n",
                                        "Velmor_kavo_qnc_icon_osd_control_exit_n"}));
    EXPECT_EQ(page.colors().settingTitle, (ColorRef{"Red#FF0050"}));
    EXPECT_EQ(page.colors().panelBorder, (ColorRef{"Gray#5B5B5B", 0.7}));
}

}  // namespace
}  // namespace lumora::calibration
