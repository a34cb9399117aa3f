// The on-screen-display page as widgets, offscreen: the accessory picture, the two shortcut dropdowns,
// the hover preview on the top keys, saving a choice, and the gaming look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include "chromaset_pages.h"
#include "lumora/uikit/dropdown_main_button_style.h"
#include "osd_control_view.h"
#include "page_fixture.h"

namespace lumora::calibration {
namespace {

using testing::PageFixture;

// Drives an OSD page in a test window and checks it from both ends: what the widgets and the
// model's picture layers show, and which shortcut values reach the scripted monitor. OsdPage sets
// up a monitor and a dial; its page() scripts the monitor's answers, opens the view and runs the
// queues until the reading is done. The tests then hover or click a dropdown's head and rows and
// look at layers, titles or recorded writes. Scripted values have to be in place before the queues
// run, because the page reads them when it appears.
struct OsdPage : PageFixture {
    explicit OsdPage(const std::string& themeKey = "velmorTheme") : PageFixture(themeKey) {
        controller->setDevice(monitorNamed("JN27Q"));
        attachDial();
    }
    // The monitor offers these functions and has this assignment; the page's appearance reads them.
    OSDControlView* page(ThemeManager look, const std::string& capabilities, std::uint32_t shortcuts) {
        vcp->capabilities = capabilities;
        vcp->shortcuts = shortcuts;
        // One dial reply is queued for one appearance of the page; a test that calls appear()
        // again queues another.
        hid->replies.push_back({0x0A, 0x00, 0x00, 0x03, 0x00});
        auto* view = new OSDControlView(theme, controller->osbCtrlController(), look, bundle);
        showPage(view);
        settleAll();
        // Drops whatever the opening wrote, so that written() later holds just what the test
        // caused. The checks for no write and for exactly one write rest on this.
        vcp->writes.clear();
        return view;
    }
    // The icon on the first top key is found by its top edge, compared exactly, so 6.52 must be
    // the very number the model puts in the layer. An empty text means that no layer sits there.
    std::string topKey1(OSDControlView& view) const {
        for (const auto& layer : view.model().pictureLayers()) {
            if (layer.top == 6.52) {
                return layer.image;
            }
        }
        return "";
    }
    // sendEvent delivers the event before it returns, so a check can follow at once without moving
    // a real pointer.
    static void hover(QWidget* widget, bool entering) {
        if (entering) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(widget, &leave);
        }
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Whether the head's icon box, left of its title, shows anything but the head's own ground.
    static bool headDrawsAnIcon(QWidget* head) {
        QImage image(head->size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; the fill makes whatever the head leaves unpainted a
        // known colour.
        image.fill(kProbe);
        head->render(&image);
        const int left = static_cast<int>(sdk::DropdownHeadLook::kLabelPadding);
        // The box is 24 by 24 pixels, centred in height: a head 40 pixels high gives top 8 and
        // rows 8 to 31. A head lower than 24 pixels would make the loop read outside the image.
        const int top = (image.height() - 24) / 2;
        // The reference pixel lies two pixels left of the box. A single differing pixel counts as
        // an icon, so the head's ground must be one flat colour across the box.
        const QRgb ground = image.pixel(left - 2, image.height() / 2);
        for (int y = top; y < top + 24; ++y) {
            for (int x = left; x < left + 24; ++x) {
                if (image.pixel(x, y) != ground) {
                    return true;
                }
            }
        }
        return false;
    }
    // A colour no look paints.
    static constexpr QRgb kProbe = 0xFF12F0E1;
};

TEST(OsdView, WithoutOptionsThereAreNoTopKeysAndHoverChangesNothing) {
    OsdPage f;
    OSDControlView* view = f.page(ThemeManager::Velmor, "", 0);
    EXPECT_EQ(view->model().pictureLayers().size(), 3u) << "base, input and exit only";
    GeneralDropdownView* first = view->dropdown(1);
    EXPECT_EQ(first->head()->title(), "Not avaliable");
    f.click(first->head());
    EXPECT_TRUE(first->rows().empty());
    // There is no row that could receive a hover event, so the model is told directly.
    view->model().optionHovering(1, true, 0);
    EXPECT_EQ(f.topKey1(*view), "");
    EXPECT_TRUE(f.savePicture("osd-velmor-no-options.png"));
}

TEST(OsdView, HoveringARowOfSettingOnePreviewsItsIconAndLeavingRestoresIt) {
    OsdPage f;
    OSDControlView* view = f.page(ThemeManager::Velmor, "FB(03 0B 08)", 0x0803);
    EXPECT_EQ(f.topKey1(*view), "Velmor_kavo_qnc_icon_osd_control_brightness_n");
    GeneralDropdownView* first = view->dropdown(1);
    EXPECT_EQ(first->head()->title(), "Brightness");
    EXPECT_TRUE(first->head()->hasIcon());
    EXPECT_TRUE(f.headDrawsAnIcon(first->head())) << "the head shows the function's icon";
    f.click(first->head());
    ASSERT_EQ(first->rows().size(), 3u);
    // Dropdowns are numbered from 1 and the model's arrays from 0: dropdown(1) belongs to index 0,
    // dropdown(2) to index 1.
    EXPECT_TRUE(view->model().isSettingDropdownVisible[0]);
    f.hover(first->rows()[1], true);
    EXPECT_EQ(f.topKey1(*view), "Velmor_kavo_qnc_icon_osd_control_volume_n");
    EXPECT_TRUE(f.savePicture("osd-velmor-hover-preview.png"));
    f.hover(first->rows()[1], false);
    EXPECT_EQ(f.topKey1(*view), "Velmor_kavo_qnc_icon_osd_control_brightness_n");
    EXPECT_TRUE(f.vcp->written(sdk::vcp::kShortcuts).empty()) << "a preview is never saved";
}

TEST(OsdView, AChoiceAfterInitialisationIsExactlyOneShortcutWrite) {
    OsdPage f;
    OSDControlView* view = f.page(ThemeManager::Standard, "FB(03 0B 08)", 0x0803);
    GeneralDropdownView* first = view->dropdown(1);
    ASSERT_TRUE(first->isEnabled());
    f.click(first->head());
    ASSERT_EQ(first->rows().size(), 3u);
    // Hovering first puts a preview in place, so the later check shows that the choice ended it.
    f.hover(first->rows()[1], true);
    f.click(first->rows()[1]);
    f.settleAll();
    // The first setting is the low byte: choosing Volume turns 0x0803 into 0x080B, and the second
    // setting's 08 stays as it was.
    EXPECT_EQ(f.vcp->written(sdk::vcp::kShortcuts), std::vector<std::uint32_t>{0x080B});
    EXPECT_EQ(first->head()->title(), "Volume");
    EXPECT_EQ(first->list(), nullptr) << "a choice closes the list";
    EXPECT_FALSE(view->model().preview(1));
    EXPECT_TRUE(f.savePicture("osd-standard-chosen.png"));
}

TEST(OsdView, TheDropdownsWaitForTheMonitorToBeRead) {
    OsdPage f;
    f.vcp->capabilities = "FB(03 0B 08)";
    // The view is built by hand because page() would run the queues, and the state before the
    // reading could not be seen.
    auto* view =
        new OSDControlView(f.theme, f.controller->osbCtrlController(), ThemeManager::Velmor, f.bundle);
    f.showPage(view);  // the read is queued, not yet done
    EXPECT_FALSE(view->dropdown(1)->isEnabled());
    EXPECT_FALSE(view->dropdown(2)->isEnabled());
    f.hid->replies.push_back({0x0A, 0x00, 0x00, 0x03, 0x00});
    f.settleAll();
    EXPECT_TRUE(view->dropdown(1)->isEnabled());

    // The assignment could not be read: a choice could not be saved, so none can be made.
    f.vcp->shortcutReadFailures = 10;
    f.hid->replies.push_back({0x0A, 0x00, 0x00, 0x03, 0x00});
    // The same view reads again, so dropdowns that were already enabled have to be disabled once
    // more.
    view->model().appear();
    f.settleAll();
    EXPECT_FALSE(view->dropdown(1)->isEnabled());
    EXPECT_FALSE(view->dropdown(2)->isEnabled());
    // The page says why, and the heads claim no assignment.
    EXPECT_FALSE(view->problemLabel()->isHidden());
    EXPECT_EQ(view->problemLabel()->text(), "The shortcut assignment could not be read from the monitor.");
    // Lets the layout take in the label that has just appeared; its height is measured only after
    // that.
    QApplication::processEvents();
    const QFontMetrics metrics(view->problemLabel()->font());
    EXPECT_GE(view->problemLabel()->height(), 2 * metrics.lineSpacing())
        << "both wrapped lines get their height";
    EXPECT_EQ(view->dropdown(1)->head()->title(), "Not avaliable");
    EXPECT_EQ(f.topKey1(*view), "");
    EXPECT_TRUE(f.savePicture("osd-velmor-assignment-not-read.png"));
}

TEST(OsdView, TheGamingLookHasASquarePanelAndTheVelmorKeys) {
    OsdPage f("qorTheme");
    const PageFactory pages = chromasetPages();
    // The page comes from the plug-in's own factory under feature number 1, and no look is passed:
    // it has to follow from the theme environment's qorTheme.
    QWidget* built =
        pages({f.controller.get(), f.controller->device(), 1, f.theme, nullptr, f.bundle, f.logger});
    auto* view = dynamic_cast<OSDControlView*>(built);
    ASSERT_NE(view, nullptr);
    f.vcp->capabilities = "FB(01 03 0B)";
    f.vcp->shortcuts = 0x0B01;
    f.hid->replies.push_back({0x0A, 0x00, 0x00, 0x03, 0x00});
    f.showPage(view);
    f.settleAll();
    EXPECT_EQ(view->model().theme(), ThemeManager::QOR);
    const auto layers = view->model().pictureLayers();
    EXPECT_EQ(layers.front().image, "QOR_kavo_qnc_icon_osd_control_n");
    EXPECT_EQ(layers[1].image, "Velmor_kavo_qnc_icon_osd_control_input_n");
    EXPECT_EQ(layers.back().image, "Velmor_kavo_qnc_icon_osd_control_exit_n");
    // Square corners: the corner pixel is drawn like the middle of the top edge.
    const auto cornerLikeEdge = [](QWidget* panel) {
        const QImage image = panel->grab().toImage();
        return image.pixel(0, 0) == image.pixel(image.width() / 2, 0);
    };
    EXPECT_TRUE(cornerLikeEdge(view->panel()));
    EXPECT_TRUE(f.savePicture("osd-qor.png"));

    // The same functions and assignment in the other look: the corner check has to fail here,
    // which shows that it can tell round from square.
    OsdPage velmor;
    OSDControlView* rounded = velmor.page(ThemeManager::Velmor, "FB(01 03 0B)", 0x0B01);
    EXPECT_FALSE(cornerLikeEdge(rounded->panel())) << "rounded corners";
}

TEST(OsdView, HighlightsFollowTheDropdownsUnderTheKeyIcons) {
    OsdPage f;
    OSDControlView* view = f.page(ThemeManager::Velmor, "FB(03 0B 08)", 0x0803);
    f.hover(view->dropdown(2)->head(), true);
    EXPECT_TRUE(view->model().isSettingHovering[1]);
    const auto layers = view->model().pictureLayers();
    EXPECT_EQ(layers[1].image, "Velmor_kavo_qnc_icon_osd_control_setting2_h");
    // The layer with the lower z lies underneath, so the highlight must stay below the last layer.
    EXPECT_LT(layers[1].z, layers.back().z);
    EXPECT_TRUE(f.savePicture("osd-velmor-setting2-highlight.png"));
    f.hover(view->dropdown(2)->head(), false);
    // Base, input and exit plus one icon for each of the two keys make five; the highlight's layer
    // is gone.
    EXPECT_EQ(view->model().pictureLayers().size(), 5u);
}

}  // namespace
}  // namespace lumora::calibration
