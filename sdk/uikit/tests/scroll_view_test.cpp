/*
 * Tests the scroller's arithmetic on the bare model, then the same model inside a shown scroll
 * view. A drag runs as press, dragTo and release, and the value dragTo returns has to be handed on
 * for the content to move. The last test also rebuilds the content and checks what survives.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "kit_test_support.h"
#include "lumora/uikit/custom_scroll_view.h"

using namespace lumora::sdk;

TEST(CustomScroller, KnobGeometryAtTheEnds) {
    CustomScrollerModel model;
    model.setValue(0);
    EXPECT_EQ(model.knobRect(14, 300), (Rect{2, 0, 10, 40}));
    model.setValue(1);
    const Rect end = model.knobRect(14, 300);
    EXPECT_EQ(end.y + end.height, 300);
    // At value 1 the 40 high knob spans 260 to 300. The drawn part is inset by 2 on each side,
    // which gives y 262 and height 36.
    EXPECT_EQ(model.knobDrawRect(14, 300), (Rect{4, 262, 6, 36}));
    EXPECT_EQ(model.slotRect(14, 300), (Rect{2, 0, 10, 300}));
}

TEST(CustomScroller, DragMovesByTravelOverFullHeightAndClamps) {
    struct Case {
        double travel;
        double value;
    };
    // Travel is divided by the full height of 100, not by the height left beside the knob: 0.2 +
    // 50/100 = 0.7. Sums of 1.2 and -0.1 are clamped to 1 and 0.
    for (const Case c : {Case{50, 0.7}, Case{100, 1.0}, Case{-30, 0.0}, Case{0, 0.2}}) {
        CustomScrollerModel model;
        model.setValue(0.2);
        model.press(Point{5, 10});
        EXPECT_DOUBLE_EQ(model.dragTo(Point{5, 10 + c.travel}, 100), c.value) << c.travel;
    }
}

TEST(CustomScroller, KnobColourFollowsPressThenHover) {
    CustomScrollerModel model;
    EXPECT_EQ(model.knobColor(), Color::rgb(205, 172, 131));
    model.isMouseOver = true;
    EXPECT_EQ(model.knobColor(), Color::rgb(250, 222, 189));
    model.press(Point{0, 0});
    model.setValue(0.4);
    // The mouse is still over the knob, but the press takes precedence over the hover colour.
    EXPECT_EQ(model.knobColor(), Color::rgb(205, 172, 131));
    model.release();
    EXPECT_EQ(model.value(), 0.4);  // a press without a drag changes nothing
    EXPECT_EQ(model.knobColor(), Color::rgb(250, 222, 189));
}

namespace {

// Returns a widget without a parent, so the caller must take ownership; the labels belong to it
// through the layout. Twenty rows of 40 need at least 800 pixels, well beyond a 200 high view.
QWidget* tallContent(int rows) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    for (int i = 0; i < rows; ++i) {
        auto* label = new QLabel(QString("Row %1").arg(i));
        label->setFixedHeight(40);
        layout->addWidget(label);
    }
    return content;
}

}  // namespace

TEST(CustomScrollView, DragScrollsTheContentAndRebuildKeepsTheScrollView) {
    lumora::platform::MemoryUserDefaults defaults;
    ThemeEnvironment theme(defaults);
    int builds = 0;
    CustomScrollView view(
        theme,
        [&] {
            ++builds;
            return tallContent(20);
        },
        300, 200, QColor("#23272F"));
    view.resize(300, 200);
    view.show();
    QScrollArea* area = view.scrollArea();
    QWidget* first = view.contentWidget();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(view.scroller()->geometry(),
              QRect(300 - CustomScroller::kWidth, 0, CustomScroller::kWidth, 200));

    CustomScroller* scroller = view.scroller();
    scroller->model().press(Point{5, 0});
    // The model is driven directly here, so the new value is passed to the view by hand. A drag of
    // 100 over a height of 200 gives 0.5, half the scroll range.
    scroller->onValueChanged(scroller->model().dragTo(Point{5, 100}, scroller->height()));
    const int range = view.contentWidget()->height() - area->viewport()->height();
    ASSERT_GT(range, 0);
    EXPECT_NEAR(area->verticalScrollBar()->value(), range * 0.5, 1);
    scroller->model().release();

    view.rebuild();
    EXPECT_EQ(builds, 2);
    EXPECT_NE(view.contentWidget(), first);
    EXPECT_EQ(view.scrollArea(), area);
}
