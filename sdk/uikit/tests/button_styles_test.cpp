/*
 * Checks the looks that button styles return for given themes and interaction states, then draws
 * real buttons and checks their pixels and events. Most style tests select a theme, build a
 * ButtonConfiguration, call look() and compare the result with a theme role or a fixed colour. The
 * theme object is shared within a test, so each selectTheme call affects the looks requested after
 * it. The last tests go through KitButton to cover hover tracking, repainting and clicks.
 */
#include "lumora/uikit/button_styles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>

#include "kit_test_support.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

using namespace lumora::sdk;
using lumora::sdk::testing::render;

namespace {

using ButtonStyles = lumora::sdk::testing::KitTest;

// Takes enabled first, while ButtonConfiguration stores pressed first. The swap matters because
// all three are bools and a wrong order would still compile.
ButtonConfiguration buttonConfig(bool enabled, bool pressed, bool hovered) { return {pressed, enabled, hovered}; }

// std::get throws if the background holds the other kind, so using flat() or gradient() also
// checks which kind of fill the style chose.
Color flat(const ButtonLook& look) { return std::get<Color>(look.background); }
Gradient gradient(const ButtonLook& look) { return std::get<Gradient>(look.background); }

}  // namespace

TEST_F(ButtonStyles, PrimaryThemedStatePrecedence) {
    using R = ColorAsset;
    struct Case {
        ButtonConfiguration c;
        ColorAsset text, background;
    };
    // The flags overlap on purpose to show which one wins: pressed beats hovered in the third
    // case, and disabled beats both in the fourth.
    const Case cases[] = {
        {buttonConfig(true, false, false), R::primaryButtonForegroundColorNormal,
         R::primaryButtonBackgroundColorNormal},
        {buttonConfig(true, false, true), R::primaryButtonForegroundColorHovered,
         R::primaryButtonBackgroundColorHovered},
        {buttonConfig(true, true, true), R::primaryButtonForegroundColorPressed,
         R::primaryButtonBackgroundColorPressed},
        {buttonConfig(false, true, true), R::primaryButtonForegroundColorDisabled,
         R::primaryButtonBackgroundColorDisabled},
    };
    // Both themes must follow the same roles. The key is streamed into the colour checks so that a
    // failure tells which theme was active.
    for (const ThemeKey* key : {&ThemeKey::velmorTheme, &ThemeKey::standardTheme}) {
        theme.selectTheme(*key);
        for (const Case& c : cases) {
            const ButtonLook look = PrimaryButtonStyle(144, 36, 16).look(c.c, theme);
            EXPECT_EQ(look.textColor, role(c.text)) << *key;
            EXPECT_EQ(flat(look), role(c.background)) << *key;
            // Half of the 36 height, which gives fully rounded ends.
            EXPECT_EQ(look.cornerRadius, 18);
            // These are optionals, so the check is that none is set. A transparent colour would
            // still count as set and fail here.
            EXPECT_FALSE(look.outline || look.frame || look.cornerMarks);
        }
    }
}

// Under Qor, pressing a primary button without hovering changes neither fill, frame nor corner
// marks, while hovered and disabled have colours of their own.
TEST_F(ButtonStyles, PrimaryQorPressedLooksLikeNormal) {
    theme.selectTheme(ThemeKey::qorTheme);
    const PrimaryButtonStyle style(10, 36, 16);
    const ButtonLook normal = style.look(buttonConfig(true, false, false), theme);
    const ButtonLook pressed = style.look(buttonConfig(true, true, false), theme);
    const ButtonLook hovered = style.look(buttonConfig(true, false, true), theme);
    // Pressed and hovered are set as well, so this also shows that disabled wins over them.
    const ButtonLook disabled = style.look(buttonConfig(false, true, true), theme);
    EXPECT_EQ(gradient(normal), gradient(pressed));
    EXPECT_EQ(normal.frame, pressed.frame);
    EXPECT_EQ(normal.cornerMarks, pressed.cornerMarks);
    EXPECT_EQ(gradient(normal), (Gradient{{Color::rgb(81, 81, 81), Color::black().withOpacity(0.5)}}));
    EXPECT_EQ(gradient(hovered).colors.front(), Color::rgb(0, 64, 76));
    EXPECT_EQ(hovered.frame, Color::rgb(0, 128, 153));
    EXPECT_EQ(hovered.cornerMarks, Color::rgb(0, 213, 255));
    EXPECT_EQ(disabled.frame, Color::rgb(38, 38, 38));
    // Disabled runs from half-transparent black to solid black, whereas the normal gradient ends
    // at half-transparent black.
    EXPECT_EQ(gradient(disabled), (Gradient{{Color::black().withOpacity(0.5), Color::black()}}));
    EXPECT_EQ(normal.textColor, Color::white());
    EXPECT_EQ(hovered.textColor, Color::white());
    EXPECT_EQ(disabled.textColor, Color::rgb(0x5E, 0x5E, 0x5E));
    EXPECT_EQ(normal.cornerRadius, 0);
    EXPECT_EQ(normal.width, 10);  // sizes are used as given
}

// The outline goes away on hover or when disabled, but a press alone leaves it in place. Text
// colour follows a different rule and does react to a press.
TEST_F(ButtonStyles, SecondaryThemedOutlineFollowsEnabledAndHoverOnly) {
    theme.selectTheme(ThemeKey::velmorTheme);
    const SecondaryButtonStyle style(136, 36, 16);
    const Color brand = role(ColorAsset::brandPrimary);
    EXPECT_EQ(style.look(buttonConfig(true, false, false), theme).outline, brand);
    EXPECT_EQ(style.look(buttonConfig(true, true, false), theme).outline, brand);  // pressed, not hovered
    // A hidden outline is still set, with alpha 0, so the test reads its alpha instead of
    // expecting an empty optional.
    EXPECT_EQ(style.look(buttonConfig(true, false, true), theme).outline->alpha, 0);
    EXPECT_EQ(style.look(buttonConfig(false, false, false), theme).outline->alpha, 0);
    // Pressed and hovered together give the pressed text colour, the same precedence as for
    // primary buttons.
    EXPECT_EQ(style.look(buttonConfig(true, true, true), theme).textColor,
              role(ColorAsset::secondaryButtonForegroundColorPressed));
}

TEST_F(ButtonStyles, SecondaryQorPressedHasItsOwnColours) {
    theme.selectTheme(ThemeKey::qorTheme);
    const ButtonLook pressed = SecondaryButtonStyle(136, 36, 16).look(buttonConfig(true, true, false), theme);
    EXPECT_EQ(flat(pressed), Color::rgb(153, 0, 48, 0.2));
    EXPECT_EQ(pressed.frame, Color::rgb(153, 0, 48));
    EXPECT_EQ(pressed.cornerMarks, Color::rgb(255, 0, 80));
    EXPECT_EQ(pressed.textColor, Color::white());
    const ButtonLook disabled = SecondaryButtonStyle(136, 36, 16).look(buttonConfig(false, false, false), theme);
    EXPECT_EQ(flat(disabled), Color::rgb(0x17, 0x17, 0x17));
}

// Selection colours the text while the button is enabled and untouched. Hover, press and disabled
// each replace the selected text colour, even though selected stays true.
TEST_F(ButtonStyles, SelectableSecondaryShowsSelectionOnlyAtRest) {
    using R = ColorAsset;
    theme.selectTheme(ThemeKey::standardTheme);
    // Captures by reference, so after a later selectTheme the same helper gives looks for the new
    // theme.
    auto look = [&](std::optional<bool> selected, ButtonConfiguration c) {
        return SecondaryButtonStyleType2(120, 36, 16, selected).look(c, theme);
    };
    EXPECT_EQ(look(true, buttonConfig(true, false, false)).textColor, role(R::secondary2ButtonTextSelected));
    EXPECT_EQ(look(true, buttonConfig(true, false, true)).textColor, role(R::secondary2ButtonTextHover));
    EXPECT_EQ(look(true, buttonConfig(true, true, false)).textColor, role(R::secondary2ButtonTextPressed));
    const ButtonLook disabled = look(true, buttonConfig(false, false, false));
    EXPECT_EQ(disabled.textColor, role(R::secondary2ButtonTextDisabled));
    EXPECT_EQ(disabled.outline->alpha, 0);
    // An unset selection must look like an unselected button, not like a third state.
    EXPECT_EQ(look(std::nullopt, buttonConfig(true, false, false)).outline,
              look(false, buttonConfig(true, false, false)).outline);
    EXPECT_EQ(flat(look(std::nullopt, buttonConfig(true, false, false))),
              role(R::secondary2ButtonBackgroundNormal));

    theme.selectTheme(ThemeKey::qorTheme);
    // Under Qor, selection leaves the gradient as it is, so the outline is what this test checks
    // on the selected look.
    const ButtonLook qorSelected = look(true, buttonConfig(true, false, false));
    const ButtonLook qorPlain = look(false, buttonConfig(true, false, false));
    EXPECT_EQ(gradient(qorSelected), gradient(qorPlain));
    EXPECT_EQ(qorSelected.outline, Color::rgb(91, 91, 91));
    EXPECT_EQ(qorSelected.cornerRadius, 4);
    EXPECT_FALSE(qorSelected.cornerMarks);
}

TEST_F(ButtonStyles, DialogButtonKeepsSixteenPointLabelAndOwnQorFields) {
    DialogButtonStyle style(DialogButtonType::secondary, 136, 36);
    // Changes the Qor colour on this one instance. Finding the same value in look.frame shows that
    // the style reads its own field and not a fixed constant.
    style.qor.qorSecondaryBorderNormal = Color::rgb(1, 2, 3);
    theme.selectTheme(ThemeKey::qorTheme);
    const ButtonLook look = style.look(buttonConfig(true, false, false), theme);
    EXPECT_EQ(look.frame, Color::rgb(1, 2, 3));
    EXPECT_EQ(look.fontSize, 16);
    // No look is requested under the unknown key. This just checks that selecting it doesn't stop
    // the next selectTheme from working.
    theme.selectTheme(ThemeKey("anotherTheme"));  // unknown keys draw the themed look... of no table
    theme.selectTheme(ThemeKey::velmorTheme);
    const ButtonLook primary =
        DialogButtonStyle(DialogButtonType::primary, 136, 36).look(buttonConfig(true, false, false), theme);
    EXPECT_EQ(flat(primary), role(ColorAsset::primaryButtonBackgroundColorNormal));
    EXPECT_FALSE(primary.outline);
}

// A disabled PrimaryButton reports visible as false, where the other styles tested here return
// disabled colours.
TEST_F(ButtonStyles, FixedPrimaryButtonDrawsNothingWhenDisabled) {
    const ButtonLook enabled = PrimaryButton().look(buttonConfig(true, false, false), theme);
    EXPECT_TRUE(enabled.visible);
    // The outer size is the look's size plus padding on both sides, so a change to either one must
    // keep the totals at 116 by 44.
    EXPECT_EQ(enabled.width + 2 * enabled.padding, 116);
    EXPECT_EQ(enabled.height + 2 * enabled.padding, 44);
    EXPECT_FALSE(PrimaryButton().look(buttonConfig(false, false, false), theme).visible);
}

// Callers index the segments, so their order is fixed here along with the coordinates. The marks
// sit half a point outside the box: -0.5 at the top and 36 + 0.5 at the bottom.
TEST_F(ButtonStyles, CornerMarkSegmentsInOrder) {
    const auto s = qorCornerMarkSegments(10, 36);
    EXPECT_EQ(s[0].y1, -0.5);
    // Measured back from the right edge: 10 - 7 = 3.
    EXPECT_EQ(s[3].x2, 3);  // arms of 7 overlap on a 10-point box
    EXPECT_EQ(s[6].y1, 36.5);
    EXPECT_EQ(s[7].x2, 3);
}

// Walks one button through hover, disabled and a theme switch. The steps build on each other: the
// hover set early is still on when the Qor image is drawn.
TEST_F(ButtonStyles, RenderedPrimaryButtonFollowsStateAndTheme) {
    theme.selectTheme(ThemeKey::velmorTheme);
    KitButton button(theme, "OK", std::make_unique<PrimaryButtonStyle>(144, 36, 16));
    EXPECT_EQ(button.size(), QSize(144, 36));
    // Away from the label and the rounded corners the fill is the role's colour.
    EXPECT_EQ(render(button).pixelColor(20, 18),
              toQColor(role(ColorAsset::primaryButtonBackgroundColorNormal)));
    button.setHovered(true);
    EXPECT_EQ(render(button).pixelColor(20, 18),
              toQColor(role(ColorAsset::primaryButtonBackgroundColorHovered)));
    // The corner lies outside the 18-point rounding.
    EXPECT_EQ(render(button).pixelColor(0, 0).alpha(), 0);
    // The button is still hovered here, so this pixel also shows disabled winning over hover in a
    // real widget.
    button.setEnabled(false);
    EXPECT_EQ(render(button).pixelColor(20, 18),
              toQColor(role(ColorAsset::primaryButtonBackgroundColorDisabled)));
    EXPECT_TRUE(button.isHovered());  // hover still tracked while disabled
    button.setEnabled(true);
    theme.selectTheme(ThemeKey::qorTheme);
    const QImage qor = render(button);
    EXPECT_EQ(qor.pixelColor(0, 0), QColor(0, 213, 255));   // a hovered corner mark at the corner
    // Corner mark arms are 7 long, so at x = 20 the top edge shows the plain frame colour.
    EXPECT_EQ(qor.pixelColor(20, 0), QColor(0, 128, 153));  // the frame beyond the mark
}

// click() on a disabled QAbstractButton does nothing, so the second call leaves the count at 1.
TEST_F(ButtonStyles, DisabledButtonRunsNoAction) {
    KitButton button(theme, "Go", std::make_unique<PrimaryButtonStyle>(100, 30, 14));
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.click();
    button.setEnabled(false);
    button.click();
    EXPECT_EQ(clicks, 1);
}

// Hover is tracked apart from enabled. If a disabled button ignored the enter event, enabling it
// under a resting pointer would show the normal look until the pointer left and came back.
TEST_F(ButtonStyles, PointerEnterAndLeaveSetTheHoverFlagAlsoWhenDisabled) {
    KitButton button(theme, "Go", std::make_unique<SecondaryButtonStyle>(100, 30, 14));
    button.setEnabled(false);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers before it returns, so the flag can be checked at once without running an
    // event loop.
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    button.setEnabled(true);  // enabled under the pointer: the hovered look at once
    EXPECT_EQ(button.currentLook().textColor, role(ColorAsset::secondaryButtonForegroundColorHovered));
    // Leaving clears the flag through the same event path, with no call to setHovered in the test.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovered());
}
