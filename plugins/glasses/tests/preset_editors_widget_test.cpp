/*
 * Drives the real editor widgets with clicks and checks their geometry, their pixels and the
 * messages that reach the recording bus. The views are built over in-memory settings and one
 * manual queue that stands for both the main and the background queue. A click changes the
 * settings at once, while sends wait until messages() runs the queue, and timers move only when a
 * test advances it, so no test waits in real time.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "layout/basic_sub_window_view.h"
#include "layout/game_mode_view.h"
#include "layout/layout_editors.h"
#include "layout/preset_mode_view.h"
#include "layout/system_managed_layout_mode_view.h"
#include "lumora/platform/display_settings_pane.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/switch_button.h"
#include "lumora/uikit/theme_environment.h"
#include "model/display_settings_opener.h"
#include "model/layout_presets.h"
#include "model/veyra_plugin.h"
#include "veyra_fixture.h"

namespace lumora::veyra {
namespace {

using testing::Message;
using Messages = std::vector<Message>;
using namespace std::chrono_literals;

// Sends a press and a release straight to the widget, at a point in its own coordinates. Both are
// handled before the call returns.
void click(QWidget& widget, QPointF at) {
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Qt leaves the button being released out of the held buttons, so the release reports
        // none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}

// Starts from a transparent image, so a pixel with any alpha was drawn by the widget. When the
// artifacts folder is set, the file is named after objectName, so each pictured widget needs a
// name of its own or it overwrites another's picture.
QImage picture(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background
    if (const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS")) {
        image.save(QDir(folder).filePath(widget.objectName() + ".png"));
    }
    return image;
}

class PresetEditorWidgetTest : public ::testing::Test {
protected:
    // Objects given to deleteLater are normally freed by the event loop, which these tests do not
    // run. Flushing them here frees them while the fixture's settings, channel and theme still
    // exist.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    PageContext context() {
        PageContext page;
        page.settings = &settings;
        page.channel = &channel;
        // With one queue in both roles, a single run finishes work that hops between background
        // and main.
        page.mainQueue = queue;
        page.backgroundQueue = queue;
        page.themeProvider = &theme;
        return page;
    }
    Messages messages() {
        queue->runUntilIdle();
        return bus->messages();
    }
    // Makes a view as the page does, through its factory function, and checks that it is of the
    // expected type. The test owns the result.
    template <typename View>
    std::unique_ptr<View> editor(QWidget* (*make)(const PageContext&, std::shared_ptr<LayoutEditorFlags>)) {
        auto* view = dynamic_cast<View*>(make(context(), flags));
        EXPECT_NE(view, nullptr);
        return std::unique_ptr<View>(view);
    }

    platform::MemoryUserDefaults defaults;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    GlassesSettings settings{defaults, queue};
    std::shared_ptr<testing::RecordingBus> bus = std::make_shared<testing::RecordingBus>();
    VeyraIPC channel{bus, queue};
    sdk::ThemeEnvironment theme{defaults};
    std::shared_ptr<LayoutEditorFlags> flags = std::make_shared<LayoutEditorFlags>();
};

TEST_F(PresetEditorWidgetTest, ATilesFillsAreInsetByItsOffset) {
    BasicSubWindowView tile(theme, 2, 240, 135, BasicSubWindowView::kOffset, false, false, false,
                            sdk::Binding<bool>::constant(false), nullptr);
    tile.setObjectName("basic-tile");
    ASSERT_EQ(tile.size(), QSize(240, 135));
    const QImage image = picture(tile);
    const auto filled = [&image](int x, int y) { return qAlpha(image.pixel(x, y)) > 0; };
    // Inside the 1-point border, the 230 x 125 fill from (5, 5) to (234, 129).
    for (const int y : {20, 110}) {
        // The fill's last column is 5 + 230 - 1 = 234 and its last row 5 + 125 - 1 = 129. The
        // pixels just outside, at 4 and 235 or 4 and 130, lie between border and fill and must
        // stay clear.
        EXPECT_FALSE(filled(4, y)) << y;
        EXPECT_TRUE(filled(5, y)) << y;
        EXPECT_TRUE(filled(234, y)) << y;
        EXPECT_FALSE(filled(235, y)) << y;
    }
    for (const int x : {20, 220}) {
        EXPECT_FALSE(filled(x, 4)) << x;
        EXPECT_TRUE(filled(x, 5)) << x;
        EXPECT_TRUE(filled(x, 129)) << x;
        EXPECT_FALSE(filled(x, 130)) << x;
    }
}

TEST_F(PresetEditorWidgetTest, TheWorkEditorShowsThreeScreensWithTheSwitchOnTheMainOne) {
    auto view = editor<PresetModeView>(makeWorkModeView);
    view->setObjectName("work-editor");
    ASSERT_EQ(view->size(), QSize(968, 484));
    ASSERT_EQ(view->tileCount(), 3u);
    // Screen indexes from left to right: the main screen, index 1, stands in the middle, so
    // tile(1) is the one with the switch.
    const std::int64_t order[] = {2, 1, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(view->tile(i)->screenIndex(), order[i]);
        EXPECT_EQ(view->tile(i)->visibilitySwitch() != nullptr, order[i] == 1);
    }
    EXPECT_EQ(view->tile(1)->size(), QSize(240, 160));
    EXPECT_TRUE(view->tile(1)->isSelected());
    // The row is centred on the canvas, 8 points apart.
    EXPECT_EQ(view->tile(0)->geometry(), QRect(116, 145, 240, 135));
    EXPECT_EQ(view->tile(1)->geometry(), QRect(364, 132, 240, 160));

    // Two clicks hide the main screen and show it again, so the stored value ends as true while
    // both messages are still sent.
    view->tile(1)->visibilitySwitch()->click();
    view->tile(1)->visibilitySwitch()->click();
    EXPECT_TRUE(settings.boolValue(GlassesKey::isMainScreenVisible));
    EXPECT_EQ(messages(), (Messages{{"SetDisplayTransparent", "1"}, {"SetDisplayTransparent", "0"}}));
    picture(*view);
}

TEST_F(PresetEditorWidgetTest, PreviewsDialogTimesOutAfterFiveSecondsSendingNothingMore) {
    auto view = editor<PresetModeView>(makeUnlimitedModeView);
    view->show();
    view->previewButton()->click();
    ASSERT_NE(view->applyDialog(), nullptr);
    EXPECT_TRUE(view->applyDialog()->isVisible());
    // Stops 100 ms short of the five seconds, then goes 100 ms past them, so a dialog that closes
    // too early fails as well as one that stays.
    queue->advance(4900ms);
    EXPECT_NE(view->applyDialog(), nullptr);
    queue->advance(200ms);
    EXPECT_EQ(view->applyDialog(), nullptr);
    EXPECT_EQ(messages(), (Messages{{"SetPreview", std::string(unlimitedLayoutPreset)}}));
}

TEST_F(PresetEditorWidgetTest, TheButtonsSendThroughTheModel) {
    auto view = editor<PresetModeView>(makeWorkModeView);
    // Changed after the view is built, so the apply click must send the visibility stored by then,
    // not the one the view began with.
    settings.setBool(GlassesKey::isMainScreenVisible, false);
    view->identifyButton()->click();
    view->applyButton()->click();
    const std::string work(workLayoutPreset);
    EXPECT_EQ(messages(),
              (Messages{{"IdentityDisplay", "1"}, {"SetLayout", work}, {"SetDisplayTransparent", "1"}}));
}

TEST_F(PresetEditorWidgetTest, TheGameEditorSelectsOnlyTheVirtualTileAndOffersItsRatios) {
    // A ratio without a preset, so the editor opens at 32:9 with a virtual tile 480 points wide.
    settings.setInt(GlassesKey::gameModeVirtualScreenRatio, 219);
    auto view = editor<GameModeView>(makeGameModeView);
    view->setObjectName("game-editor");
    // A child widget counts as visible only while its ancestors are shown, so the selector checks
    // below need the view shown.
    view->show();
    EXPECT_EQ(view->virtualTile()->size(), QSize(480, 135));
    EXPECT_EQ(view->mainTile()->size(), QSize(240, 135));
    EXPECT_FALSE(view->ratioSelector()->isVisible());

    click(*view->mainTile(), {60, 100});
    EXPECT_FALSE(view->mainTile()->isSelected());
    EXPECT_FALSE(view->ratioSelector()->isVisible());

    click(*view->virtualTile(), {100, 60});
    EXPECT_TRUE(view->virtualTile()->isSelected());
    ASSERT_TRUE(view->ratioSelector()->isVisible());
    EXPECT_EQ(view->ratioSelector()->size(), QSize(216, 32));
    // QRectF keeps the half points that the centre of a QRect would round away. The geometries are
    // relative to the parent, so comparing them relies on the selector and the tile having the
    // same one.
    const auto centre = [](QWidget* widget) { return QRectF(widget->geometry()).center(); };
    EXPECT_NEAR(centre(view->ratioSelector()).y(), centre(view->virtualTile()).y() - 100, 0.5);
    EXPECT_NEAR(centre(view->ratioSelector()).x(), centre(view->virtualTile()).x(), 0.5);
    // Three buttons of 72 points fill the selector's 216.
    EXPECT_EQ(view->ratioButton(0)->size(), QSize(72, 32));
    EXPECT_EQ(view->ratioButton(1)->text(), "32:9");

    // The first button is 16:9: the choice is stored as 169, the tile shrinks from 480 to 240
    // points, and the selector stays open for another choice.
    view->ratioButton(0)->click();
    EXPECT_EQ(settings.intValue(GlassesKey::gameModeVirtualScreenRatio), 169);
    EXPECT_TRUE(flags->confirmForLeaving.get());
    EXPECT_EQ(view->virtualTile()->size(), QSize(240, 135));
    EXPECT_TRUE(view->ratioSelector()->isVisible());
    EXPECT_TRUE(messages().empty());
    picture(*view);
}

TEST_F(PresetEditorWidgetTest, TheSystemManagedButtonCallsTheOpenerOnceAndPostsNothing) {
    platform::RecordingDisplaySettingsPane pane;
    auto opener = std::make_shared<DisplaySettingsOpener>(pane, queue, queue, nullptr);
    SystemManagedLayoutModeView view(theme, opener, 500, 300, true);
    view.setObjectName("system-managed");
    EXPECT_EQ(view.size(), QSize(968, 424)) << "the panel keeps its size whatever is passed";
    // Counted after the view is built, so only writes caused by the click can make a difference.
    const auto writes = defaults.writeCount();
    view.openButton()->click();
    // This must come before the open count: messages() runs the queue on which the opener's work
    // is waiting.
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(pane.openCount(), 1);
    EXPECT_EQ(defaults.writeCount(), writes);
    picture(view);
}

}  // namespace
}  // namespace lumora::veyra
