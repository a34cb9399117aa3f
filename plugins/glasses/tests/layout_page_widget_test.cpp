#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>
#include <memory>

#include "layout/layout_mode_button_style.h"
#include "layout/pointing_hand_hover.h"

namespace lumora::veyra {
namespace {

using sdk::Color;
using sdk::Gradient;
using sdk::ThemeKey;

TEST(LayoutModeButtonStyleTest, ColourSetAndCornersFollowTheThemeKey) {
    struct Case {
        ThemeKey key;
        bool selected;
        Gradient fill;
        Color title;
        Color outline;
        double radius;
    };
    const Case cases[] = {
        {ThemeKey::velmorTheme, false, Gradient{{Color::rgb(250, 222, 189, 0.3)}}, Color::rgb(235, 235, 235),
         Color::rgb(205, 172, 131), 8},
        {ThemeKey::velmorTheme, true, Gradient{{Color::rgb(205, 172, 131)}}, Color::rgb(15, 15, 16),
         Color::rgb(250, 222, 189), 8},
        {ThemeKey::standardTheme, false, Gradient{{Color::rgb(0, 101, 255), Color::rgb(20, 82, 204)}},
         Color::white(), Color::clear(), 8},
        {ThemeKey::standardTheme, true, Gradient{{Color::rgb(152, 202, 255), Color::rgb(141, 191, 244)}},
         Color::black(), Color::clear(), 8},
        {ThemeKey::qorTheme, false, Gradient{{Color::black().withOpacity(0.3)}}, Color::white(),
         Color::rgb(102, 102, 102), 0},
        {ThemeKey::qorTheme, true, Gradient{{Color::rgb(77, 8, 12, 0.3)}}, Color::white(),
         Color::rgb(153, 16, 25), 0},
        // A key of no known look draws the Qor colours, with rounded corners.
        {ThemeKey("someOtherTheme"), false, Gradient{{Color::black().withOpacity(0.3)}}, Color::white(),
         Color::rgb(102, 102, 102), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.key() + (c.selected ? " selected" : ""));
        const LayoutModeButtonStyle style({"normal", nullptr}, {"selected", nullptr}, c.selected);
        const sdk::ButtonLook look = style.look(c.key);
        EXPECT_EQ(look.width, 110);
        EXPECT_EQ(look.height, 104);
        EXPECT_EQ(look.fontSize, 14);
        ASSERT_TRUE(std::holds_alternative<Gradient>(look.background));
        EXPECT_EQ(std::get<Gradient>(look.background), c.fill);
        EXPECT_EQ(look.textColor, c.title);
        EXPECT_EQ(look.outline, c.outline);
        EXPECT_EQ(look.cornerRadius, c.radius);
        EXPECT_EQ(style.icon().name, c.selected ? "selected" : "normal");
    }
}

// Counts what is on the stack instead of changing the application's cursor.
class CountingCursorStack : public CursorStack {
public:
    void push(const QCursor& cursor) override {
        ++depth;
        lastShape = cursor.shape();
    }
    void pop() override { --depth; }

    int depth = 0;
    Qt::CursorShape lastShape = Qt::ArrowCursor;
};

void sendEvent(QWidget& view, QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(&view, &event);
}

TEST(PointingHandHoverTest, EnterPushesTheHandAndLeaveRestoresTheStack) {
    CountingCursorStack stack;
    stack.depth = 1;  // another component's cursor
    QWidget view;
    new PointingHandHover(&view, stack);

    sendEvent(view, QEvent::Enter);
    EXPECT_EQ(stack.depth, 2);
    EXPECT_EQ(stack.lastShape, Qt::PointingHandCursor);
    sendEvent(view, QEvent::Enter);  // a repeated enter shows one hand
    EXPECT_EQ(stack.depth, 2);
    sendEvent(view, QEvent::Leave);
    EXPECT_EQ(stack.depth, 1);
}

TEST(PointingHandHoverTest, ALoneLeavePopsNothing) {
    CountingCursorStack stack;
    stack.depth = 1;
    QWidget view;
    new PointingHandHover(&view, stack);

    sendEvent(view, QEvent::Leave);
    EXPECT_EQ(stack.depth, 1);
    sendEvent(view, QEvent::Enter);
    sendEvent(view, QEvent::Leave);
    sendEvent(view, QEvent::Leave);
    EXPECT_EQ(stack.depth, 1);
}

TEST(PointingHandHoverTest, OnlyTheViewThatPushedPopsAndADestroyedViewRestores) {
    CountingCursorStack stack;
    QWidget first;
    auto second = std::make_unique<QWidget>();
    new PointingHandHover(&first, stack);
    new PointingHandHover(second.get(), stack);

    sendEvent(*second, QEvent::Enter);
    sendEvent(first, QEvent::Leave);  // the other view's cursor stays
    EXPECT_EQ(stack.depth, 1);
    second.reset();  // destroyed while hovered
    EXPECT_EQ(stack.depth, 0);
}

TEST(PointingHandHoverTest, TheApplicationStackIsAsBeforeAfterEnterAndLeave) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QWidget view;
    new PointingHandHover(&view);
    sendEvent(view, QEvent::Enter);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    sendEvent(view, QEvent::Leave);
    sendEvent(view, QEvent::Leave);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace lumora::veyra
