/*
 * Exercises the real display and system settings pages with simulated mouse input, and checks that
 * a gesture ends up as the right setting, control state and outgoing message. The shared fixture
 * supplies settings, theme, queue and channel, and a page is built from a context carrying its
 * feature identifier. Changes to settings made outside a page reach it through the fixture's
 * queue, so those tests drain it before looking. Further tests cover the notice that blocks input,
 * text contrast, title spacing and rendering in the three looks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <limits>

#include "layout/page_factory.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/switch_button.h"
#include "lumora/uikit/theme_environment.h"
#include "pages/distance_setting_view.h"
#include "pages/image_mode_setting_view.h"
#include "pages/image_mode_slider.h"
#include "pages/image_mode_sub_view.h"
#include "pages/ipd_adjustment_view.h"
#include "pages/veyra_preference_view.h"
#include "pages_widget_fixture.h"

namespace lumora::veyra {
namespace {

using sdk::composited;
using sdk::contrastRatio;
using testing::Message;

class DisplayPagesWidgetTest : public ::testing::Test {
protected:
    // Objects released with deleteLater are destroyed only when their event is delivered, and no
    // event loop runs once the test body is over. Sending these events here destroys them while
    // the fixture is still alive.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A point on a slider's track `x` points from its leading edge.
    static QPoint along(const RangeSlider& slider, double x) {
        // Positions are given in track points, and scale turns them into widget pixels, so tests
        // hold at whatever size the slider is drawn.
        return (slider.trackStart() + QPointF(x * slider.scale(), 0)).toPoint();
    }
    static void clickAt(RangeSlider& slider, double x) {
        QTest::mousePress(&slider, Qt::LeftButton, {}, along(slider, x));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, along(slider, x));
    }
    // Works out the thumb's place from the present value, so it must be called again after the
    // value has changed. The range must be the one the slider uses, or the press misses the thumb.
    static QPoint thumbOf(const ImageModeSlider& slider, const SliderRange& range) {
        return along(slider, sliderPosition(slider.value(), ImageModeSlider::kWidth, range));
    }
    // Waits until the window is exposed so that layout and mouse events work as on screen. It uses
    // EXPECT because a fatal gtest assertion cannot stand in a function that returns a value.
    std::unique_ptr<ImageModeSettingView> shownDisplayPage() {
        auto page = std::make_unique<ImageModeSettingView>(fixture.context(2));
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page;
    }

    // As a member it outlives the pages, which are locals of the tests and work on its settings,
    // theme and queue.
    testing::PagesWidgetFixture fixture;
};

TEST_F(DisplayPagesWidgetTest, AClickOnTheSelectedCardsSliderSetsTheValueAtTheRelease) {
    auto page = shownDisplayPage();
    ImageModeSlider& slider = page->card(VeyraImageMode::standard).brightnessSlider();
    ASSERT_TRUE(slider.isEnabled());
    EXPECT_EQ(slider.value(), 5.0);
    clickAt(slider, 197);
    EXPECT_EQ(slider.value(), 6.0);
    EXPECT_EQ(fixture.settings.doubleValue(GlassesKey::standardModeBrightness), 6.0);
    // A press and a release at one place yield a single message, not one for each event.
    EXPECT_EQ(fixture.messages(), (std::vector<Message>{{"SetBrightness", "6"}}));
    // Released where the value already lies: nothing is sent.
    clickAt(slider, sliderPosition(6, ImageModeSlider::kWidth, ImageModeController::kBrightnessRange));
    // The messages add up over the whole test, so a count of 1 means that the second click added
    // nothing.
    EXPECT_EQ(fixture.messages().size(), 1u);
}

TEST_F(DisplayPagesWidgetTest, ADragOfTheThumbSendsEveryStepItPasses) {
    auto page = shownDisplayPage();
    ImageModeSlider& slider = page->card(VeyraImageMode::standard).brightnessSlider();
    const QPoint start = thumbOf(slider, ImageModeController::kBrightnessRange);
    const QPoint end =
        along(slider, sliderPosition(8, ImageModeSlider::kWidth, ImageModeController::kBrightnessRange));
    QTest::mousePress(&slider, Qt::LeftButton, {}, start);
    // Moves in steps of 4 pixels so that the thumb passes 6 and 7 on the way; one jump to the end
    // would skip them. The move after the loop covers the rest when the distance is not a multiple
    // of 4. The release at that same point adds no message of its own.
    for (int x = start.x() + 4; x <= end.x(); x += 4) QTest::mouseMove(&slider, QPoint(x, start.y()));
    QTest::mouseMove(&slider, end);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, end);
    EXPECT_EQ(fixture.messages(),
              (std::vector<Message>{{"SetBrightness", "6"}, {"SetBrightness", "7"}, {"SetBrightness", "8"}}));
    EXPECT_EQ(slider.value(), 8.0);
}

TEST_F(DisplayPagesWidgetTest, ACardNotSelectedIgnoresItsSlidersButItsWholeDiscSelectsIt) {
    auto page = shownDisplayPage();
    ImageModeSubView& eyecare = page->card(VeyraImageMode::eyecare);
    ASSERT_NE(eyecare.filterSlider(), nullptr);
    EXPECT_EQ(page->card(VeyraImageMode::movie).filterSlider(), nullptr);
    EXPECT_FALSE(eyecare.brightnessSlider().isEnabled());
    EXPECT_FALSE(eyecare.filterSlider()->isEnabled());
    // Both clicks aim at the far end of the track, where an enabled slider would change its value,
    // so unchanged values prove that the clicks were ignored.
    clickAt(eyecare.brightnessSlider(), 394);
    clickAt(*eyecare.filterSlider(), 394);
    EXPECT_EQ(eyecare.brightnessSlider().value(), 5.0);
    EXPECT_EQ(eyecare.filterSlider()->value(), 1.0);
    EXPECT_TRUE(fixture.messages().empty());

    // Near the disc's edge, far from the ring: still the card's button. The column's corner, outside
    // the disc, is not.
    ImageModeSelectButton& button = eyecare.selectButton();
    const QRectF disc = button.disc();
    EXPECT_EQ(disc.width(), 84);
    // The bottom left corner belongs to the widget's rectangle but not to its disc, so the button
    // has to test the shape itself and not rely on the widget's bounds.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, button.height() - 1));
    EXPECT_EQ(page->controller().selectedMode(), VeyraImageMode::standard);
    // The point lies about 39.6 from the centre (28 times the square root of 2), just inside the
    // disc's radius of 42.
    const QPoint nearEdge = (disc.center() + QPointF(-28, 28)).toPoint();
    QTest::mouseClick(&button, Qt::LeftButton, {}, nearEdge);
    EXPECT_EQ(page->controller().selectedMode(), VeyraImageMode::eyecare);
    EXPECT_TRUE(button.isSelected());
    EXPECT_FALSE(page->card(VeyraImageMode::standard).selectButton().isSelected());
    EXPECT_TRUE(eyecare.filterSlider()->isEnabled());
    EXPECT_FALSE(page->card(VeyraImageMode::standard).brightnessSlider().isEnabled());
    // Choosing a mode sends that mode's brightness, here the default 5. The earlier clicks on
    // disabled sliders are not in the list.
    EXPECT_EQ(fixture.messages(), (std::vector<Message>{{"SetBrightness", "5"}}));

    // The filter now follows a click: 131 points along is level 2.
    clickAt(*eyecare.filterSlider(), 131);
    EXPECT_EQ(fixture.settings.doubleValue(GlassesKey::eyecareLevel), 2.0);
    EXPECT_EQ(fixture.messages().size(), 1u) << "a level change sends nothing";
}

TEST_F(DisplayPagesWidgetTest, AStoredIndexThatNamesNoModeLeavesEverySliderDisabled) {
    // Set before the page is made, so the page starts from the stray index. It must not fall back
    // to a default mode, which would enable one card's slider.
    fixture.settings.setInt(GlassesKey::selectedImageModeIndex, 7);
    auto page = shownDisplayPage();
    for (const auto mode : kImageModes) {
        const ImageModeSubView& card = page->card(mode);
        EXPECT_FALSE(card.selectButton().isSelected());
        EXPECT_FALSE(card.brightnessSlider().isEnabled());
        if (card.filterSlider()) {
            EXPECT_FALSE(card.filterSlider()->isEnabled());
        }
    }
    // A damaged brightness shows the middle.
    fixture.settings.setDouble(GlassesKey::gameModeBrightness, std::numeric_limits<double>::quiet_NaN());
    // The page hears about the changed setting through the queue, so without this the slider would
    // not have seen the NaN yet.
    fixture.queue->runUntilIdle();
    EXPECT_EQ(page->card(VeyraImageMode::game).brightnessSlider().value(), 5.0);
    // A click on a card recovers from the stray index. The message carries the 5 that the slider
    // shows, not the damaged stored number.
    page->card(VeyraImageMode::game).selectButton().click();
    EXPECT_TRUE(page->card(VeyraImageMode::game).brightnessSlider().isEnabled());
    EXPECT_EQ(fixture.messages(), (std::vector<Message>{{"SetBrightness", "5"}}));
}

TEST_F(DisplayPagesWidgetTest, SliderColoursFollowTheLookAndTheEnabledState) {
    EXPECT_EQ(sliderColors(SliderSize::imageMode, SettingsLook::standard, false, true).title,
              QColor(Qt::black));
    EXPECT_EQ(sliderColors(SliderSize::imageMode, SettingsLook::standard, false, false).fill,
              QColor(179, 179, 179));
    const auto velmor = sliderColors(SliderSize::imageMode, SettingsLook::velmor, false, true);
    // Colour channels are held in whole steps, so 0.01 cannot be expected exactly: in eighths of a
    // byte's precision terms, 3 / 255 is about 0.0118, which the tolerance of 0.005 allows.
    EXPECT_NEAR(velmor.thumbFill.alphaF(), 0.01, 0.005);
    EXPECT_NEAR(velmor.thumbRing.alphaF(), 0.01, 0.005);
    // The first flag is hovering and the second enabled; in this look the ring that is almost
    // transparent above becomes opaque under the pointer.
    EXPECT_EQ(sliderColors(SliderSize::imageMode, SettingsLook::velmor, true, true).thumbRing,
              QColor(250, 222, 189));
    EXPECT_EQ(sliderColors(SliderSize::imageMode, SettingsLook::velmor, false, false).centreDot,
              QColor(101, 107, 122));
    EXPECT_EQ(sliderColors(SliderSize::imageMode, SettingsLook::qor, false, false).fill, QColor(255, 138, 0));
    EXPECT_EQ(imageModeCardColors(SettingsLook::velmor).border, QColor(52, 56, 66));

    // In the Velmor look the pointer anywhere over the track area brings the thumb's ring.
    fixture.theme.selectTheme(sdk::ThemeKey::velmorTheme);
    auto page = shownDisplayPage();
    ImageModeSlider& slider = page->card(VeyraImageMode::standard).brightnessSlider();
    QTest::mouseMove(&slider, along(slider, 380));
    EXPECT_TRUE(slider.isHovering());
    // Twenty pixels below the track line is outside the hover area, although the pointer is still
    // at the same distance along the slider.
    QTest::mouseMove(&slider, along(slider, 380) + QPoint(0, 20));
    EXPECT_FALSE(slider.isHovering());
}

TEST_F(DisplayPagesWidgetTest, TheNoticeCoversBothPagesWhileNoLayoutIsActive) {
    fixture.settings.setBool(GlassesKey::veyraIsEnable, false);
    auto display = shownDisplayPage();
    ASSERT_NE(display->notice(), nullptr);
    EXPECT_TRUE(display->notice()->isVisible());
    ImageModeSelectButton& movie = display->card(VeyraImageMode::movie).selectButton();
    const QPoint at = movie.mapTo(display.get(), movie.rect().center());
    // childAt returns the topmost child at the point, so this shows that the notice lies over the
    // button and not merely beside it.
    EXPECT_EQ(display->childAt(at), display->notice());
    // Sent to the window and not to the button, so that Qt chooses the receiver as it does for a
    // real click. An event sent straight to the button would bypass the notice and prove nothing.
    QTest::mouseClick(display->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(display->controller().selectedMode(), VeyraImageMode::standard);

    VeyraPreferenceView system(fixture.context(4));
    system.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&system));
    EXPECT_TRUE(system.notice()->isVisible());
    sdk::SwitchButton& cursor = system.row(0).switchButton();
    QTest::mouseClick(system.windowHandle(), Qt::LeftButton, {},
                      cursor.mapTo(&system, cursor.rect().center()));
    EXPECT_FALSE(fixture.settings.boolValue(GlassesKey::isCursorFollow));
    EXPECT_TRUE(fixture.messages().empty());
}

TEST_F(DisplayPagesWidgetTest, SystemSwitchesAndOtherWritersAreSentWhileThePageIsShown) {
    VeyraPreferenceView page(fixture.context(4));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Runs whatever showing the page has queued, so the empty list below means that opening the
    // page sends nothing, not that a send is still waiting.
    fixture.queue->runUntilIdle();
    EXPECT_TRUE(fixture.messages().empty());
    EXPECT_FALSE(page.notice()->isVisible());

    sdk::SwitchButton& motion = page.row(1).switchButton();
    QTest::mouseClick(&motion, Qt::LeftButton, {}, motion.rect().center());
    EXPECT_TRUE(fixture.settings.boolValue(GlassesKey::isVantrel));
    EXPECT_TRUE(motion.style().buttonState);
    EXPECT_EQ(fixture.messages(), (std::vector<Message>{{"SetMotionBlur", "1"}}));

    // Writes the setting without touching the switch, as another part of the program would. The
    // page must then both move its switch and send the message.
    fixture.settings.setBool(GlassesKey::isLightweightMode, true);
    fixture.queue->runUntilIdle();
    EXPECT_TRUE(page.row(2).switchButton().style().buttonState);
    EXPECT_EQ(fixture.messages().back(), (Message{"SetLowPowerMode", "1"}));
    // One message for each of the two changes: the page updating its own switch must not count as
    // a further change and send again.
    EXPECT_EQ(fixture.messages().size(), 2u);
}

TEST_F(DisplayPagesWidgetTest, SecondaryTextsAndTheSelectionDotReadInEveryLook) {
    const auto textColour = [](const QLabel& label) { return label.palette().color(QPalette::WindowText); };
    for (const auto* key : {"standardTheme", "velmorTheme", "qorTheme"}) {
        fixture.theme.selectTheme(sdk::ThemeKey(key));
        const SettingsLook look = settingsLook(fixture.theme);
        const QColor page = pageBackgroundColor(look);
        // A card's fill may be translucent, so it is blended over the page first; contrast has to
        // be measured against the colour that is really seen.
        const QColor card = composited(cardFillColor(look), page);
        const QColor secondary =
            sdk::toQColor(fixture.theme.themedColor(sdk::ColorAsset::textSecondaryColor));
        // The table's colour is kept wherever it reads: in the standard and Velmor looks.
        const auto expectReadable = [&](const QColor& colour, const QColor& ground, const char* what) {
            EXPECT_GE(contrastRatio(composited(colour, ground), ground), 3.0) << key << ": " << what;
            // The third look may replace the theme's secondary colour to stay readable, so there
            // only the contrast is required.
            if (look != SettingsLook::qor) {
                EXPECT_EQ(colour, secondary) << key << ": " << what;
            }
        };

        auto display = shownDisplayPage();
        expectReadable(textColour(display->subtitleLabel()), page, "display subtitle");
        for (const auto mode : kImageModes)
            expectReadable(textColour(display->card(mode).descriptionLabel()), card, "mode description");
        // The dot of the selected card against the disc around it, as drawn; only where the grounds are
        // opaque, the Velmor look's lying over the window behind the page.
        if (look != SettingsLook::velmor) {
            const QImage picture = display->grab().toImage();
            const ImageModeSelectButton& select = display->card(VeyraImageMode::standard).selectButton();
            const QPoint centre = select.mapTo(display.get(), select.rect().center());
            const QColor dot = picture.pixelColor(centre);
            // Twenty pixels below the centre is still within the disc, whose radius is 42, but
            // away from the dot in the middle.
            const QColor disc = picture.pixelColor(centre + QPoint(0, 20));
            EXPECT_GE(contrastRatio(dot, disc), 3.0)
                << key << ": dot " << dot.name().toStdString() << " on " << disc.name().toStdString();
        }

        VeyraPreferenceView system(fixture.context(4));
        expectReadable(textColour(system.subtitleLabel()), page, "system subtitle");
        for (std::size_t row = 0; row < veyraPreferenceItems().size(); ++row)
            expectReadable(textColour(system.row(row).descriptionLabel()), page, "system description");

        DistanceSettingView distance(fixture.context(1));
        expectReadable(textColour(distance.subtitleLabel()), page, "distance subtitle");

        // The introduction's countdown over the black veil of the IPD view.
        IpdAdjustmentView ipd(fixture.theme, fixture.settings, fixture.channel, fixture.queue, nullptr,
                              nullptr, true, {});
        ipd.resize(1920, 1080);
        ipd.show();
        const QColor veil = QColor::fromRgbF(0, 0, 0, 0.88);
        EXPECT_GE(contrastRatio(textColour(ipd.countLabel()), composited(veil, Qt::black)), 3.0) << key;
    }
}

TEST_F(DisplayPagesWidgetTest, EachSubtitleSitsItsPagesDistanceUnderTheTitle) {
    // Each page as the plug-in builds it, by feature identifier.
    struct Case {
        const char* page;
        std::int64_t identifier;
        int gap;
    } cases[] = {
        {"distance", 1, 15}, {"display", 2, 5}, {"gesture", 3, 15}, {"system", 4, 5}, {"about", 5, 15}};
    for (const Case& c : cases) {
        // Built through the page factory, so the test also covers which page belongs to which
        // identifier. The cast to the common frame gives access to the two labels, and it yields
        // null for a page of another kind.
        std::unique_ptr<QWidget> made(makeVeyraPage(fixture.context(c.identifier)));
        auto* page = dynamic_cast<SettingsPageFrame*>(made.get());
        ASSERT_NE(page, nullptr) << c.page;
        page->show();
        // Lets pending layout work finish; the geometries read below would otherwise be those from
        // before the layout.
        QApplication::processEvents();
        const QRect title = page->titleLabel().geometry();
        const QRect subtitle = page->subtitleLabel().geometry();
        EXPECT_EQ(title.topLeft(), QPoint(36, 30)) << c.page;
        // QRect::bottom is the last row inside the rectangle, top + height - 1, so 1 is added to
        // get the true lower edge. Without it a gap of 5 would be measured as 6.
        EXPECT_EQ(subtitle.top() - (title.bottom() + 1), c.gap) << c.page;
        EXPECT_EQ(subtitle.left(), 36) << c.page;
    }
}

TEST_F(DisplayPagesWidgetTest, BothPagesRenderInEveryLook) {
    for (const auto* key : {"standardTheme", "velmorTheme", "qorTheme"}) {
        fixture.theme.selectTheme(sdk::ThemeKey(key));
        ImageModeSettingView display(fixture.context(2));
        // Checked before the page is shown, so the size comes from the page itself and not from a
        // window system.
        EXPECT_EQ(display.size(), QSize(1040, 788));
        EXPECT_TRUE(
            testing::savePicture(display, std::string("display_settings_") + key + ".png", fixture.theme));
        VeyraPreferenceView system(fixture.context(4));
        EXPECT_EQ(system.size(), QSize(1040, 788));
        EXPECT_TRUE(
            testing::savePicture(system, std::string("system_settings_") + key + ".png", fixture.theme));
    }
}

}  // namespace
}  // namespace lumora::veyra
