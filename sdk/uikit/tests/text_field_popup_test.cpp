/*
 * Covers the text field, the placeholder box and the licence popup, each partly by geometry or
 * look and partly by rendered pixels. Field state flows from the style, hover, focus and enabled
 * flags into border colour, clear button and error message. The popup is built by an overlay that
 * watches a published flag; the popup clears the same flag when it closes, which makes the overlay
 * drop it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include "kit_test_support.h"
#include "lumora/uikit/custom_text_field.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/popup_eula_view.h"

using namespace lumora::sdk;
using lumora::sdk::testing::render;

namespace {

CustomTextFieldStyle fieldStyle(bool valid, std::function<void()> action = nullptr) {
    return CustomTextFieldStyle(300, 32, std::move(action), valid, "Name is too long", true);
}

std::array<int, 4> borderAt(QWidget& field) {
    return fromQColor(render(field).pixelColor(150, 0)).bytes();  // the top edge's middle
}

}  // namespace

TEST(CustomTextField, BorderColoursByState) {
    struct Case {
        bool enabled, valid, hovered;
        Color border;
    };
    // Disabled wins over invalid, and invalid over hovered. The error message follows validity
    // alone, so the disabled invalid row still expects it.
    const Case cases[] = {
        {true, true, false, Color::rgb(115, 116, 123)},
        {true, true, true, Color::rgb(252, 217, 175)},
        {true, false, true, Color::rgb(255, 75, 75)},
        {false, false, true, Color::rgb(115, 116, 123, 0.4)},
    };
    for (const Case& c : cases) {
        const TextFieldLook look = fieldStyle(c.valid).look(c.enabled, c.hovered, false);
        EXPECT_EQ(look.border, c.border);
        EXPECT_EQ(look.showsErrorMessage, !c.valid);
        EXPECT_EQ(look.text, c.enabled ? Color::white() : Color::white().withOpacity(0.2));
    }
}

TEST(CustomTextField, FocusAndErrorLooksInPixels) {
    // The window is declared before the field so that the field is destroyed first and leaves its
    // parent. In the other order the parent would delete a child that lives on the stack.
    QWidget window;
    CustomTextField field(fieldStyle(true), &window);
    window.show();
    EXPECT_EQ(field.lineEdit()->geometry(), QRect(12, 0, 260, 32));
    EXPECT_EQ(borderAt(field), Color::rgb(115, 116, 123).bytes());
    EXPECT_FALSE(field.clearButton()->isVisible());

    field.setHovered(true);
    EXPECT_EQ(borderAt(field), Color::rgb(252, 217, 175).bytes());

    field.lineEdit()->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(field.isFocused());
    EXPECT_TRUE(field.clearButton()->isVisible());
    // The parts fill the 300-wide field: 12 of margin, 260 of text, a gap of 4 and 24 for the
    // button.
    EXPECT_EQ(field.clearButton()->geometry(), QRect(276, 0, 24, 32));

    // The field is still hovered and focused here, so the red border also shows that the error
    // wins over both.
    field.setStyle(fieldStyle(false));
    EXPECT_EQ(borderAt(field), Color::rgb(255, 75, 75).bytes());
    // The message is drawn in the same red under the field.
    const QImage image = render(field);
    // Smoothed glyph edges blend with what lies behind them, so one pixel of the exact red is
    // enough. The search starts 20 points below the field's bottom edge at 32.
    bool red = false;
    for (int y = 52; y < image.height() && !red; ++y)
        for (int x = 12; x < 120 && !red; ++x) red = image.pixelColor(x, y) == QColor(255, 75, 75);
    EXPECT_TRUE(red);

    field.setEnabled(false);
    EXPECT_EQ(borderAt(field)[3], 102);  // opacity 0.4
}

TEST(CustomTextField, ClearButtonRunsTheActionOnly) {
    QWidget window;
    int runs = 0;
    CustomTextField field(fieldStyle(true, [&] { ++runs; }), &window);
    field.lineEdit()->setText("abc");
    field.setFocused(true);
    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The button leaves the text alone; emptying it is up to the caller's action.
    EXPECT_EQ(field.lineEdit()->text(), "abc");
}

TEST(Placeholder, InvisibleButKeepsItsSpace) {
    auto* view = new QLineEdit;
    PlaceholderView* box = placeholder(view, false, Qt::AlignLeft, [] {
        auto* p = new QWidget;
        p->setFixedSize(400, 50);
        return p;
    });
    box->adjustSize();
    EXPECT_GE(box->width(), 400);
    // The box is never shown, so isVisible would be false in both states. isHidden reads the
    // widget's own flag and can tell them apart.
    EXPECT_TRUE(box->placeholderWidget()->isHidden());
    box->setWhen(true);
    EXPECT_FALSE(box->placeholderWidget()->isHidden());
    delete box;
}

using Popup = lumora::sdk::testing::KitTest;

TEST_F(Popup, OverlayBuildsOnlyWhilePresentedAndBackdropClosesWithoutAction) {
    QWidget page;
    page.resize(1000, 700);
    Published<bool> shown(false);
    int builds = 0, actions = 0;
    PopupEULAView* popup = nullptr;
    PopupOverlay* overlay = popupOverlay(page, shown, [&] {
        ++builds;
        popup = new PopupEULAView(theme, shown, "Licence", "Text", "Agree", [&] { ++actions; });
        return popup;
    });
    page.show();
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(overlay->isVisible());

    shown.set(true);
    // The flag change builds the popup at once, without a turn of the event loop.
    ASSERT_EQ(builds, 1);
    EXPECT_EQ(popup->geometry(), QRect(0, 0, 1000, 700));
    // The 900 by 500 card is centred in the page: (1000 - 900) / 2 = 50 and (700 - 500) / 2 = 100.
    EXPECT_EQ(popup->cardRect(), QRectF(50, 100, 900, 500));
    EXPECT_EQ(render(*popup).pixelColor(10, 10), QColor(0, 0, 0, 191));  // the backdrop
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(500, 300));      // on the card: nothing
    EXPECT_TRUE(shown.get());
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(shown.get());
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(overlay->content(), nullptr);
    // Deferred deletions have to be delivered by hand here. From then on the popup pointer must
    // not be used until the next build assigns it again.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    shown.set(true);
    ASSERT_EQ(builds, 2);
    QTest::mouseClick(popup->button(), Qt::LeftButton);
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(shown.get());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Popup, ButtonWithoutActionOnlyClosesAndTextsAreVerbatim) {
    Published<bool> shown(true);
    PopupEULAView popup(theme, shown, "ON", "Body", "OFF", nullptr);
    popup.resize(600, 400);  // smaller than the card: it overflows symmetrically
    // The centring formula also holds for negative margins: (600 - 900) / 2 = -150 and (400 - 500)
    // / 2 = -50.
    EXPECT_EQ(popup.cardRect(), QRectF(-150, -50, 900, 500));
    EXPECT_EQ(popup.button()->text(), "OFF");
    EXPECT_EQ(popup.textArea()->toPlainText(), "Body");
    EXPECT_EQ(popup.textRect().size(), QSizeF(804, 332));
    QTest::mouseClick(popup.button(), Qt::LeftButton);
    EXPECT_FALSE(shown.get());
    // The overflowing card covers the whole view.
    EXPECT_EQ(fromQColor(render(popup).pixelColor(0, 0)).bytes(),
              role(ColorAsset::popupEULABackgroundColor).bytes());
}
