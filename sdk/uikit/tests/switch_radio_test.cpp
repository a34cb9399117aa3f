/*
 * Checks the switch and the radio button in two layers. A style object turns value, enabled,
 * pressed and hovered into a look made of colours and sizes, which is compared with theme roles
 * without any drawing. The widgets are then rendered and clicked to show that they paint that look
 * and track the mouse. The theme fixture is shared state: a look depends on the theme selected
 * when it is computed, so selectTheme comes before the calls that rely on it.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "kit_test_support.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/radio_button.h"
#include "lumora/uikit/switch_button.h"

using namespace lumora::sdk;
using lumora::sdk::testing::render;

namespace {

using R = ColorAsset;
using SwitchStyle = lumora::sdk::testing::KitTest;
using RadioStyle = lumora::sdk::testing::KitTest;

// The arguments come in the order enabled, pressed, hovered, while the configuration is filled as
// pressed, enabled, hovered. Swapping the first two would still compile, since all are bool.
ButtonConfiguration toggleConfig(bool enabled, bool pressed, bool hovered) { return {pressed, enabled, hovered}; }

}  // namespace

TEST_F(SwitchStyle, RolesByStateAndValue) {
    struct Case {
        bool on;
        ButtonConfiguration c;
        ColorAsset track, knob;
        std::optional<ColorAsset> background;
    };
    // Rows with several flags set fix the precedence: disabled wins over pressed, and pressed over
    // hovered. An off switch has no background in any of its rows, which is why that column is
    // optional.
    const Case cases[] = {
        {true, toggleConfig(true, false, false), R::switchButtonBorderColorNormalOn,
         R::switchButtonCircleColorNormalOn, R::switchButtonBackgroundColorNormalOn},
        {true, toggleConfig(true, false, true), R::switchButtonBorderColorHoveredOn,
         R::switchButtonCircleColorHoveredOn, R::switchButtonBackgroundColorHoveredOn},
        {true, toggleConfig(true, true, true), R::switchButtonBorderColorPressedOn,
         R::switchButtonCircleColorPressedOn, R::switchButtonBackgroundColorPressedOn},
        {true, toggleConfig(false, true, true), R::switchButtonBorderColorDisabledOn,
         R::switchButtonCircleColorDisabledOn, R::switchButtonBackgroundColorDisabledOn},
        {false, toggleConfig(true, false, false), R::switchButtonBorderColorNormalOff,
         R::switchButtonCircleColorNormalOff, std::nullopt},
        {false, toggleConfig(true, true, true), R::switchButtonBorderColorPressedOff,
         R::switchButtonCircleColorPressedOff, std::nullopt},
        {false, toggleConfig(false, true, false), R::switchButtonBorderColorDisabledOff,
         R::switchButtonCircleColorDisabledOff, std::nullopt},
    };
    for (const ThemeKey& key : themes()) {
        theme.selectTheme(key);
        for (const Case& c : cases) {
            const SwitchLook look = SwitchButtonStyle(c.on, true).look(c.c, theme);
            EXPECT_EQ(look.track.color, role(c.track)) << key;
            EXPECT_EQ(look.knob.color, role(c.knob)) << key;
            // Presence is compared first, so a background that appears on an off switch fails even
            // though there is no role to compare it with.
            EXPECT_EQ(look.background.has_value(), c.background.has_value()) << key;
            if (c.background) {
                EXPECT_EQ(look.background->color, role(*c.background));
            }
        }
    }
}

TEST_F(SwitchStyle, ShapesAndTextsPerLook) {
    theme.selectTheme(ThemeKey::standardTheme);
    const SwitchLook on = SwitchButtonStyle(true, false).look(toggleConfig(true, false, false), theme);
    EXPECT_EQ(on.track.width, 39);
    EXPECT_EQ(on.track.height, 19);
    EXPECT_FALSE(on.track.filled);
    // Knob offsets count from the centre of the switch: 10 to the right when on, 10 to the left
    // when off.
    EXPECT_EQ(on.knob.offset, 10);
    EXPECT_EQ(on.knob.width, 12);
    EXPECT_EQ(on.background->width, 40);
    EXPECT_EQ(on.background->cornerRadius, 10);
    EXPECT_FALSE(on.sideText);

    theme.selectTheme(ThemeKey::velmorTheme);
    // The second constructor argument asks for text beside the switch. In this look it produces
    // the side text, placed 12 from its reference point.
    const SwitchLook off = SwitchButtonStyle(false, true).look(toggleConfig(true, false, false), theme);
    ASSERT_TRUE(off.sideText);
    EXPECT_EQ(off.sideText->key, "OFF");
    EXPECT_EQ(off.sideText->fontSize, 16);
    EXPECT_EQ(off.sideText->offset, 12);
    EXPECT_EQ(off.sideText->color, role(R::switchButtonTextColor));
    EXPECT_EQ(off.knob.offset, -10);

    theme.selectTheme(ThemeKey::qorTheme);
    // The Qor look ignores the request for side text and writes the word inside the track instead.
    // It does so for qorOn below as well, where no text was asked for.
    const SwitchLook qorOff = SwitchButtonStyle(false, true).look(toggleConfig(true, false, false), theme);
    EXPECT_FALSE(qorOff.sideText);
    EXPECT_EQ(qorOff.innerText->key, "OFF");
    EXPECT_EQ(qorOff.innerText->color, *Color::fromHex("#F2F2F2"));
    // The word sits opposite the knob: the knob of an off switch is at -16, so the text moves to 7
    // on the other side.
    EXPECT_EQ(qorOff.innerText->offset, 7);
    EXPECT_EQ(qorOff.knob.width, 14);
    EXPECT_EQ(qorOff.knob.offset, -16);
    EXPECT_FALSE(qorOff.track.filled);
    EXPECT_EQ(qorOff.track.width, 52);
    const SwitchLook qorOn = SwitchButtonStyle(true, false).look(toggleConfig(true, false, false), theme);
    EXPECT_EQ(qorOn.innerText->key, "ON");
    EXPECT_EQ(qorOn.innerText->color, *Color::fromHex("#0F0F0F"));
    EXPECT_EQ(qorOn.knob.width, 16);
    EXPECT_EQ(qorOn.knob.offset, 16);
    EXPECT_TRUE(qorOn.track.filled);
    const SwitchLook qorDisabled = SwitchButtonStyle(true, false).look(toggleConfig(false, true, false), theme);
    // A disabled switch takes its inner text colour from a theme role, while the enabled ones use
    // the two fixed colours above.
    EXPECT_EQ(qorDisabled.innerText->color, role(R::switchButtonCircleColorDisabledOn));
}

TEST_F(SwitchStyle, WidgetSizesAndKnobPixel) {
    theme.selectTheme(ThemeKey::standardTheme);
    SwitchButton plain(theme, true, false);
    EXPECT_EQ(plain.size(), QSize(40, 20));
    const QImage image = render(plain);
    // The widget is 40 wide, so its centre is x 20, and the knob of an on switch lies 10 further
    // right. Pixel (30, 10) is therefore the middle of the knob.
    EXPECT_EQ(fromQColor(image.pixelColor(30, 10)).bytes(), role(R::switchButtonCircleColorNormalOn).bytes());
    SwitchButton withText(theme, false, true);
    EXPECT_GT(withText.width(), 52);
    // The same widget is kept across the theme change, so it has to resize itself when the theme
    // announces a new look.
    theme.selectTheme(ThemeKey::qorTheme);
    EXPECT_EQ(withText.size(), QSize(52, 20));  // the Qor track reaches past the frame; no text beside it
    int clicks = 0;
    QObject::connect(&withText, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&withText, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(withText.style().buttonState);  // the caller's action decides
}

TEST_F(RadioStyle, StateTable) {
    struct Case {
        bool toggled;
        bool enabled, pressed, hovered;
        ColorAsset ring;
        std::optional<ColorAsset> disc;
        std::optional<ColorAsset> dot;
        ColorAsset label;
    };
    // The disc and the dot are separate: a checked button has both in each row, while an unchecked
    // one shows a disc only when pressed and no dot. The label reacts to disabled alone, and
    // disabled wins over pressed and hovered.
    const Case cases[] = {
        {true, true, false, false, R::radioButtonBorderNormal, R::radioButtonBackgroundNormal,
         R::radioButtonCenterNormal, R::radioButtonForegroundNormal},
        {true, true, false, true, R::radioButtonBorderHovered, R::radioButtonBackgroundHovered,
         R::radioButtonCenterHovered, R::radioButtonForegroundNormal},
        {true, true, true, true, R::radioButtonBorderPressed, R::radioButtonBackgroundPressed,
         R::radioButtonCenterPressed, R::radioButtonForegroundNormal},
        {true, false, true, true, R::radioButtonBorderDisabled, R::radioButtonBackgroundDisabled,
         R::radioButtonCenterDisabled, R::radioButtonForegroundDisabled},
        {false, true, false, false, R::uncheckedRadioButtonNormal, std::nullopt, std::nullopt,
         R::radioButtonForegroundNormal},
        {false, true, true, false, R::uncheckedRadioButtonPressed, R::radioButtonBackgroundPressed,
         std::nullopt, R::radioButtonForegroundNormal},
        {false, false, true, true, R::uncheckedRadioButtonDisabled, std::nullopt, std::nullopt,
         R::radioButtonForegroundDisabled},
    };
    for (const ThemeKey& key : themes()) {
        theme.selectTheme(key);
        for (const Case& c : cases) {
            // Without caller bindings the style falls back on its local flags, which the two
            // setters below fill.
            RadioButtonStyle style(c.toggled, std::nullopt, std::nullopt);
            style.setLocalHovered(c.hovered);
            style.setLocalPressed(c.pressed);
            const RadioLook look = style.look(c.enabled, theme);
            EXPECT_EQ(look.ring, role(c.ring)) << key;
            EXPECT_EQ(look.disc.has_value(), c.disc.has_value()) << key;
            if (c.disc) {
                EXPECT_EQ(*look.disc, role(*c.disc));
            }
            EXPECT_EQ(look.dot.has_value(), c.dot.has_value());
            if (c.dot) {
                EXPECT_EQ(*look.dot, role(*c.dot));
                // The dot is the one size that differs between looks: 12 in Qor and 8 in the
                // others.
                EXPECT_EQ(look.dotWidth, key == ThemeKey::qorTheme ? 12 : 8);
            }
            EXPECT_EQ(look.label, role(c.label));
        }
    }
}

TEST_F(RadioStyle, CallerBindingsWinOverTheStylesOwnTracking) {
    Published<bool> hovered(false), pressed(true);
    RadioButtonStyle style(false, Binding<bool>(hovered), Binding<bool>(pressed));
    // The local flags are set to the opposite of the bound ones, so each result shows which source
    // was read. After pressed becomes false the ring is normal and not hovered, although the local
    // hover is still true.
    style.setLocalPressed(false);
    style.setLocalHovered(true);
    EXPECT_EQ(style.look(true, theme).ring, role(R::uncheckedRadioButtonPressed));
    pressed.set(false);
    EXPECT_EQ(style.look(true, theme).ring, role(R::uncheckedRadioButtonNormal));
    // The style was not rebuilt, so the bound values are read again each time a look is computed.
    hovered.set(true);
    EXPECT_EQ(style.look(true, theme).ring, role(R::uncheckedRadioButtonHovered));
}

TEST_F(RadioStyle, PressShowsTheDiscUntilRelease) {
    theme.selectTheme(ThemeKey::velmorTheme);
    RadioButton button(theme, "Gaming", false, std::nullopt, std::nullopt);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // x 10 at half height falls inside the ring. The button is unchecked, so this pixel is painted
    // only while the press shows its disc and is transparent again after the release.
    EXPECT_EQ(fromQColor(render(button).pixelColor(10, button.height() / 2)).bytes(),
              role(R::radioButtonBackgroundPressed).bytes());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(button.style().localPressed);
    EXPECT_EQ(render(button).pixelColor(10, button.height() / 2).alpha(), 0);
}
