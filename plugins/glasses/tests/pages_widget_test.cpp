/*
 * Drives the distance settings page, its slider and the IPD adjustment window as real Qt widgets
 * over an in-memory store, a recording bus and a manual queue. A test clicks or drags, then checks
 * what the widget shows, what the settings hold and which messages reached the bus. Work posted to
 * the queue runs when a test drives it with runUntilIdle, advance or reply, so a state can be
 * checked both before and after a posted step. Several tests also save pictures to the artifacts
 * folder. Those that click through the native window wait until it is exposed first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "pages/distance_setting_view.h"
#include "pages/image_button.h"
#include "pages/ipd_adjustment_view.h"
#include "pages/ipd_adjustment_window.h"
#include "pages/range_slider.h"
#include "pages/tab_button.h"
#include "pages_widget_fixture.h"

namespace lumora::veyra {
namespace {

using testing::Message;

// GoogleTest builds a new object of this class for each test, so the message list, the store and
// the theme start afresh. The open IPD window is the state that could outlive a test, which is why
// TearDown deals with it.
class PagesWidgetTest : public ::testing::Test {
protected:
    // Runs after the test body, when its local widgets are gone, but before the fixture is
    // destroyed. A window closed here can therefore still reach the settings, channel and queue it
    // was opened with.
    void TearDown() override {
        // No window of one test may be raised by the next.
        if (auto* window = openIpdAdjustmentWindowNow()) {
            window->close();
        }
        // With no event loop running, processEvents leaves deferred deletions undelivered, so they
        // are sent explicitly; the null receiver means those of all objects. Without this a closed
        // window could be deleted after the fixture members it refers to.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A click as the window system delivers it: to whatever lies on top at that point of the page.
    static void clickThroughWindow(QWidget& page, QWidget& target, QPoint inTarget = {}) {
        // A null QPoint stands for the centre of the target, so the target's own corner (0, 0)
        // cannot be asked for. The target must be a descendant of the page for mapTo, and the page
        // must have been shown, or windowHandle() is null.
        const QPoint at = target.mapTo(&page, inTarget.isNull() ? target.rect().center() : inTarget);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
    }

    // Outlives the pages and views that test bodies create on the stack, which hold references to
    // its theme, settings and channel.
    testing::PagesWidgetFixture fixture;
};

// The flag is cleared before the page is built, so the notice is there from the start. childAt
// shows that the notice, not the tab button, is the topmost widget at the tab's centre, and the
// click then leaves the tab unchanged.
TEST_F(PagesWidgetTest, TheNoticeTakesEveryClickUntilTheLayoutIsActive) {
    fixture.settings.setBool(GlassesKey::veyraIsEnable, false);
    DistanceSettingView page(fixture.context());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_NE(page.notice(), nullptr);
    EXPECT_TRUE(page.notice()->isVisible());
    EXPECT_EQ(page.notice()->geometry(), QRect(0, 0, 1040, 788));
    TabButton& viewing = page.tabButton(DistanceSettingTabs::viewing);
    EXPECT_EQ(page.childAt(viewing.mapTo(&page, viewing.rect().center())), page.notice());
    clickThroughWindow(page, viewing);
    EXPECT_EQ(page.currentTab(), DistanceSettingTabs::pupillary);
    EXPECT_TRUE(testing::savePicture(page, "distance_page_notice.png", fixture.theme));

    // The same page is kept: the notice has to go in response to the changed setting. The queue is
    // drained before the check because the settings were built over it.
    fixture.settings.setBool(GlassesKey::veyraIsEnable, true);
    fixture.queue->runUntilIdle();
    EXPECT_FALSE(page.notice()->isVisible());
    clickThroughWindow(page, viewing);
    EXPECT_EQ(page.currentTab(), DistanceSettingTabs::viewing);
}

TEST_F(PagesWidgetTest, OnlyTheSelectedTabIsUnderlinedAndItsWholeFrameTakesClicks) {
    DistanceSettingView page(fixture.context());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    TabButton& pupillary = page.tabButton(DistanceSettingTabs::pupillary);
    TabButton& viewing = page.tabButton(DistanceSettingTabs::viewing);
    const QColor brand = sdk::toQColor(fixture.theme.themedColor(sdk::ColorAsset::brandPrimary));
    const QColor basic = sdk::toQColor(fixture.theme.themedColor(sdk::ColorAsset::basicPrimary));
    EXPECT_EQ(pupillary.underlineHeight(), 2);
    EXPECT_EQ(viewing.underlineHeight(), 0);
    EXPECT_EQ(pupillary.titleColor(), brand);
    EXPECT_EQ(viewing.titleColor(), basic);
    EXPECT_EQ(viewing.size(), QSize(120, 48));

    // Beside the text, near the frame's corner.
    clickThroughWindow(page, viewing, QPoint(3, 3));
    // Selecting one tab must also undo the other: the underline heights swap between 2 and 0, and
    // the brand colour moves to the new title.
    EXPECT_EQ(page.currentTab(), DistanceSettingTabs::viewing);
    EXPECT_EQ(pupillary.underlineHeight(), 0);
    EXPECT_EQ(viewing.underlineHeight(), 2);
    EXPECT_EQ(viewing.titleColor(), brand);
    // The underline is drawn along the bottom edge of the selected tab only.
    const QImage picture = viewing.grab().toImage();
    // The button is 120 by 48, so its rows run from 0 to 47 and (60, 47) is the middle of the
    // bottom row, inside a 2 point underline.
    EXPECT_EQ(picture.pixelColor(60, 47).rgb(), brand.rgb());
    EXPECT_NE(pupillary.grab().toImage().pixelColor(60, 47).rgb(), brand.rgb());
    // The lookup by title is case-sensitive, and an unknown title gives nullopt rather than a
    // default tab.
    EXPECT_EQ(distanceSettingTab("Viewing Distance"), DistanceSettingTabs::viewing);
    EXPECT_EQ(distanceSettingTab("viewing distance"), std::nullopt);
}

// The request belongs to showing the card, not to the click: after round n there are n requests
// although the tab was clicked 2n times.
TEST_F(PagesWidgetTest, TheViewingCardAsksEachTimeItComesOnScreen) {
    DistanceSettingView page(fixture.context());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_TRUE(fixture.messagesOf("GetDistance").empty());
    for (int round = 1; round <= 3; ++round) {
        page.tabButton(DistanceSettingTabs::viewing).click();
        page.tabButton(DistanceSettingTabs::viewing).click();  // already shown: no new card
        EXPECT_EQ(fixture.messagesOf("GetDistance").size(), static_cast<std::size_t>(round));
        page.tabButton(DistanceSettingTabs::pupillary).click();
    }
    // This fourth showing sends a request of its own, and reply() answers the latest one. The card
    // is fetched after the click because the earlier rounds replaced it.
    page.tabButton(DistanceSettingTabs::viewing).click();
    auto* card = dynamic_cast<ViewingDistanceSettingView*>(page.card());
    ASSERT_NE(card, nullptr);
    // Until an answer arrives the slider shows 2.5. The answer then moves the slider and is also
    // sent back once as SetDistance, in the same one-decimal form.
    EXPECT_EQ(card->slider().value(), 2.5);
    fixture.reply("4.0");
    EXPECT_EQ(card->slider().value(), 4.0);
    EXPECT_EQ(fixture.messagesOf("SetDistance"), (std::vector<Message>{{"SetDistance", "4.0"}}));
}

// The press lands at 100 and the release at 320 of a 640 point track, so a value taken from the
// press would differ from the expected 5.8. Setting, message and slider must agree after the
// release.
TEST_F(PagesWidgetTest, TheSliderSetsTheValueWhereTheClickIsReleased) {
    DistanceSettingView page(fixture.context());
    page.selectTab(DistanceSettingTabs::viewing);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* card = dynamic_cast<ViewingDistanceSettingView*>(page.card());
    ASSERT_NE(card, nullptr);
    RangeSlider& slider = card->slider();
    const QPointF start = slider.trackStart();
    const QPoint press = (start + QPointF(100, 0)).toPoint();
    const QPoint release = (start + QPointF(320, 0)).toPoint();
    QTest::mousePress(&slider, Qt::LeftButton, {}, press);
    QTest::mouseMove(&slider, release);
    EXPECT_TRUE(fixture.messagesOf("SetDistance").empty());  // not before the release
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, release);
    EXPECT_EQ(fixture.settings.doubleValue(GlassesKey::viewingDistance), 5.8);
    EXPECT_EQ(fixture.messagesOf("SetDistance"), (std::vector<Message>{{"SetDistance", "5.8"}}));
    EXPECT_EQ(slider.value(), 5.8);

    // The thumb follows a drag only beyond 10 points.
    const QPoint thumb =
        (start + QPointF(sliderPosition(5.8, 640, ViewingDistanceController::kRange), 0)).toPoint();
    // The press is on the thumb itself, so the value changes by the distance dragged. A move of 6
    // is under the 10 point threshold and leaves 5.8; a move of 64, a tenth of the track, gives
    // 6.6.
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(&slider, thumb + QPoint(6, 0));
    EXPECT_EQ(slider.value(), 5.8);
    QTest::mouseMove(&slider, thumb + QPoint(64, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, thumb + QPoint(64, 0));
    EXPECT_EQ(slider.value(), 6.6);

    // One click steps down by 0.1 from the dragged value, 6.6 to 6.5, and is sent at once without
    // a queue run.
    card->decreaseButton().click();
    EXPECT_EQ(fixture.messagesOf("SetDistance").back().second, "6.5");
}

// The first half checks the colour table without any widget. In the velmor look a resting compact
// thumb is fully transparent and just the centre dot shows; hovering brings in a ring of the dot's
// colour and a faint fill.
TEST_F(PagesWidgetTest, SliderColoursFollowTheLookAndTheHover) {
    const auto velmor = sliderColors(SliderSize::compact, SettingsLook::velmor, false);
    EXPECT_EQ(velmor.thumbFill.alpha(), 0);
    EXPECT_EQ(velmor.thumbRing.alpha(), 0);
    EXPECT_EQ(velmor.centreDot, QColor(250, 222, 189));
    const auto hovered = sliderColors(SliderSize::compact, SettingsLook::velmor, true);
    EXPECT_EQ(hovered.thumbRing, QColor(250, 222, 189));
    EXPECT_NEAR(hovered.thumbFill.alphaF(), 0.2, 0.01);
    // The tolerance leaves room for alpha rounded to 8 bits: 0.01 of 255 is 2.55, and both 2/255
    // (about 0.008) and 3/255 (about 0.012) lie within 0.005.
    EXPECT_NEAR(sliderColors(SliderSize::large, SettingsLook::velmor, false).thumbFill.alphaF(), 0.01, 0.005);
    EXPECT_EQ(sliderColors(SliderSize::large, SettingsLook::standard, false).title, QColor(Qt::white));
    EXPECT_EQ(sliderColors(SliderSize::compact, SettingsLook::qor, false).fill, QColor(255, 138, 0));

    fixture.theme.selectTheme(sdk::ThemeKey::velmorTheme);
    RangeSlider slider(fixture.theme, SliderSize::compact, "Viewing Distance",
                       ViewingDistanceController::kRange, 640, false);
    slider.setValue(2.5);
    slider.show();
    const QPoint thumb =
        (slider.trackStart() + QPointF(sliderPosition(2.5, 640, ViewingDistanceController::kRange), 0))
            .toPoint();
    // Hovering is tied to the thumb's surroundings: a pointer 30 points below its centre no longer
    // counts.
    QTest::mouseMove(&slider, thumb);
    EXPECT_TRUE(slider.isHovering());
    QTest::mouseMove(&slider, thumb + QPoint(0, 30));
    EXPECT_FALSE(slider.isHovering());
}

// The mode message is a pair, "1" on opening and "0" on ending. Confirming and then closing are
// two ways to end it, and together they must send a single "0".
TEST_F(PagesWidgetTest, TheWindowCoversThePrimaryScreenAndEndsTheModeOnce) {
    auto* window = openIpdAdjustmentWindow(fixture.context(), false);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(fixture.messagesOf("IPDAdjustMode"), (std::vector<Message>{{"IPDAdjustMode", "1"}}));

    // A second open raises the first.
    EXPECT_EQ(openIpdAdjustmentWindow(fixture.context(), true), window);
    EXPECT_EQ(fixture.messagesOf("IPDAdjustMode").size(), 1u);

    // The arrow's new value goes out immediately, while the window is still open and before
    // "Confirm".
    window->view().rightArrow().click();
    EXPECT_EQ(fixture.messagesOf("SetIPD"), (std::vector<Message>{{"SetIPD", "63.6"}}));
    window->view().confirmButton().click();
    window->close();
    fixture.queue->runUntilIdle();
    EXPECT_EQ(fixture.messagesOf("IPDAdjustMode"),
              (std::vector<Message>{{"IPDAdjustMode", "1"}, {"IPDAdjustMode", "0"}}));
    // The second open asked for a tutorial, yet no jump follows even after the queue is drained:
    // the window keeps the choice it was first opened with.
    EXPECT_TRUE(fixture.host->jumps.empty());
    EXPECT_EQ(openIpdAdjustmentWindowNow(), nullptr);
}

// Sending the close event directly runs the window's handler without the rest of QWidget::close().
// The close() after it delivers a second close event, which must not send another "0": two
// messages in total, one "1" and one "0".
TEST_F(PagesWidgetTest, AWindowManagerCloseEndsTheModeToo) {
    auto* window = openIpdAdjustmentWindow(fixture.context(), false);
    ASSERT_NE(window, nullptr);
    QCloseEvent event;
    QApplication::sendEvent(window, &event);  // as the window manager asks
    window->close();
    EXPECT_EQ(fixture.messagesOf("IPDAdjustMode").back(), (Message{"IPDAdjustMode", "0"}));
    EXPECT_EQ(fixture.messagesOf("IPDAdjustMode").size(), 2u);
}

TEST_F(PagesWidgetTest, AfterATutorialTheHostShowsTheGestureTutorial) {
    fixture.settings.setDouble(GlassesKey::ipdValue, 63.5);
    auto* window = openIpdAdjustmentWindow(fixture.context(), true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->view().adjustment().step(), IpdStep::intro);
    // The intro runs on the manual queue's clock, so twenty steps of one second bring it to the
    // adjustment step without real waiting.
    for (int i = 0; i < 20; ++i) fixture.queue->advance(std::chrono::seconds(1));
    EXPECT_EQ(window->view().adjustment().step(), IpdStep::adjustment);
    window->view().confirmButton().click();
    EXPECT_EQ(window->view().adjustment().step(), IpdStep::finished);
    EXPECT_TRUE(testing::savePicture(*window, "ipd_window_finished.png"));
    // The button closes the window, and the jump is posted to the main queue. Hence the list is
    // empty until the queue runs, then holds exactly one page name.
    window->view().tutorialButton().click();
    EXPECT_TRUE(fixture.host->jumps.empty());  // only after the close has returned
    fixture.queue->runUntilIdle();
    EXPECT_EQ(fixture.host->jumps, (std::vector<std::string>{"Gesture Tutorial"}));
    EXPECT_EQ(fixture.messagesOf("IPDAdjustMode").size(), 2u);
}

// Only this copy of the context loses its host; the fixture's recorder stays alive and would show
// a jump. Closing during the tutorial must still end the mode.
TEST_F(PagesWidgetTest, WithoutAHostTheTutorialCloseJumpsNowhere) {
    PageContext context = fixture.context();
    context.host = nullptr;
    auto* window = openIpdAdjustmentWindow(context, true);
    ASSERT_NE(window, nullptr);
    window->close();
    EXPECT_NO_FATAL_FAILURE(fixture.queue->runUntilIdle());
    EXPECT_TRUE(fixture.host->jumps.empty());
    EXPECT_EQ(fixture.messagesOf("IPDAdjustMode").back(), (Message{"IPDAdjustMode", "0"}));
}

// The closing text is wider than a narrow screen: it breaks into lines inside the view, in every look.
TEST_F(PagesWidgetTest, TheClosingTextWrapsOnANarrowScreen) {
    // A new view is built for each look and taken through the tutorial to its finished step. The
    // null bundles leave it without images, which this check of the text does not need.
    for (const auto& key :
         {sdk::ThemeKey::velmorTheme, sdk::ThemeKey::qorTheme, sdk::ThemeKey::standardTheme}) {
        fixture.theme.selectTheme(key);
        IpdAdjustmentView view(fixture.theme, fixture.settings, fixture.channel, fixture.queue, nullptr,
                               nullptr, true, {});
        view.resize(1024, 768);
        view.show();
        for (int i = 0; i < 20; ++i) fixture.queue->advance(std::chrono::seconds(1));
        view.confirmButton().click();
        ASSERT_EQ(view.adjustment().step(), IpdStep::finished);
        const QLabel& text = view.finishedLabel();
        const QRect shown(text.mapTo(&view, QPoint(0, 0)), text.size());
        EXPECT_TRUE(view.rect().contains(shown))
            << key.key() << ": the text lies at " << shown.x() << "," << shown.y() << " " << shown.width()
            << "x" << shown.height();
        // Unbroken, a label is as wide as its longest line, and shows its middle when narrower.
        EXPECT_LE(text.minimumSizeHint().width(), text.width()) << key.key();
        // The width check alone would pass for text cut off at the bottom, so the label must also
        // be as tall as its wrapped lines need at this width.
        EXPECT_GE(text.height(), text.heightForWidth(text.width())) << key.key();
        EXPECT_TRUE(testing::savePicture(view, "ipd_finished_1024x768_" + key.key() + ".png", fixture.theme));
    }
}

// The canvas is 1920 by 1080 at scale 1 and takes the smaller of the two ratios, up to 1.5. At
// 1440 by 900 these are 0.75 and 0.83, so 0.75 gives 1440 by 810. At 3840 by 2160 both are 2, but
// the limit gives 2880 by 1620.
TEST_F(PagesWidgetTest, TheCanvasScalesWithTheView) {
    IpdAdjustmentView view(fixture.theme, fixture.settings, fixture.channel, fixture.queue, nullptr, nullptr,
                           false, {});
    view.resize(1440, 900);
    view.show();
    EXPECT_DOUBLE_EQ(view.adjustment().scaleFactor(), 0.75);
    EXPECT_EQ(view.canvas().size(), QSize(1440, 810));
    view.resize(3840, 2160);
    EXPECT_DOUBLE_EQ(view.adjustment().scaleFactor(), 1.5);
    EXPECT_EQ(view.canvas().size(), QSize(2880, 1620));
    EXPECT_DOUBLE_EQ(view.slider().scale(), 1.5);
}

// At 1920 by 1080 the scale is 1, so the distances can be compared unscaled. QRect::bottom() is
// the last row inside the rectangle, hence the + 1 wherever a gap is measured from it.
TEST_F(PagesWidgetTest, TheAdjustmentColumnKeepsItsSpacing) {
    IpdAdjustmentView view(fixture.theme, fixture.settings, fixture.channel, fixture.queue, nullptr, nullptr,
                           false, {});
    view.resize(1920, 1080);
    view.show();
    const QRect title = view.titleLabel().geometry();
    const QRect reference = view.referenceLabel().geometry();
    // 24 above the title, 16 above the image, the control row right under it, then "Confirm".
    EXPECT_EQ(reference.top() - (title.bottom() + 1), 16);
    EXPECT_EQ(reference.size(), QSize(680, 680));
    EXPECT_EQ(view.leftArrow().y() - (reference.bottom() + 1), 30);
    EXPECT_EQ(view.confirmButton().y() - (reference.bottom() + 1), 136);
    const int columnTop = title.top() - 24;
    const int columnBottom = view.confirmButton().y() + 72;
    // Equal margins mean top = 1080 - bottom, so the two edges add up to the canvas height. The
    // column counts the 24 above the title and the 72 of the "Confirm" button.
    EXPECT_EQ(columnTop + columnBottom, 1080) << "centred on the canvas";
}

TEST_F(PagesWidgetTest, PagesRenderInEveryLook) {
    for (const auto* key : {"standardTheme", "velmorTheme", "qorTheme"}) {
        fixture.theme.selectTheme(sdk::ThemeKey(key));
        DistanceSettingView page(fixture.context());
        page.selectTab(DistanceSettingTabs::viewing);
        EXPECT_EQ(page.size(), QSize(1040, 788));
        EXPECT_TRUE(testing::savePicture(page, std::string("distance_page_") + key + ".png", fixture.theme));
        // As the program draws it (and veyra-render): the host's bundle of the plug-in is the plug-in's
        // own resources, which hold the reference image and the arrows.
        const PageContext context = fixture.context();
        // context() fills ownBundle only when the environment variable is set. Stopping here gives
        // a clear message instead of three failed image checks.
        ASSERT_NE(context.ownBundle, nullptr) << "LUMORA_VEYRA_RESOURCES names the plug-in's resources";
        IpdAdjustmentView view(fixture.theme, fixture.settings, fixture.channel, fixture.queue,
                               context.ownBundle, context.ownBundle, false, {});
        view.resize(1920, 1080);
        // Has to be set before show(): the view then counts as shown and is laid out, but no
        // window appears on the screen.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        QApplication::processEvents();
        QImage picture(view.size(), QImage::Format_ARGB32);
        const QColor ground = windowGroundColor(settingsLook(fixture.theme));
        picture.fill(ground);
        // DrawChildren without DrawWindowBackground keeps the view from painting its own
        // background over the ground, which the pixel comparison below relies on.
        view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        // The reference image and each arrow are drawn: more than a few pixels of each differ from the
        // ground.
        const auto drawn = [&](const QWidget& part) {
            const QRect area(part.mapTo(&view, QPoint(0, 0)), part.size());
            int differing = 0;
            for (int y = area.top(); y <= area.bottom(); y += 2) {
                for (int x = area.left(); x <= area.right(); x += 2) {
                    if (picture.pixelColor(x, y) != ground) ++differing;
                }
            }
            // Every second pixel in both directions is a quarter of the area, so 1/64 of the area
            // is 1/16 of the samples. For the 680 by 680 reference image that means more than 7225
            // of 115600 sampled pixels.
            return differing > area.width() * area.height() / 64;
        };
        EXPECT_TRUE(drawn(view.referenceLabel())) << key << ": the reference image";
        EXPECT_TRUE(drawn(view.leftArrow())) << key << ": the left arrow";
        EXPECT_TRUE(drawn(view.rightArrow())) << key << ": the right arrow";
        EXPECT_TRUE(picture.save(
            QString::fromStdString((testing::artifactsFolder() / (std::string("ipd_view_") + key + ".png")).string()),
            "PNG"));
    }
}

}  // namespace
}  // namespace lumora::veyra
