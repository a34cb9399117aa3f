/*
 * Checks the check box at three depths: the colours its style picks for a button state, the
 * outline of its check mark, and single pixels of the finished widget. The tests that compare
 * colours select a theme first, because the looks, the painted boxes and the expected role()
 * colours are all taken from the theme in force.
 */
#include <gtest/gtest.h>

#include "kit_test_support.h"
#include "lumora/uikit/checkbox_button.h"
#include "lumora/uikit/kit_qt.h"

using namespace lumora::sdk;
using lumora::sdk::testing::render;
using Checkbox = lumora::sdk::testing::KitTest;
using R = ColorAsset;

TEST_F(Checkbox, StatePrecedenceKeepsTheSymbolRole) {
    struct Case {
        // Initialised in the order pressed, enabled, hovered, so {true, false, true} is a disabled
        // box that is also pressed and hovered.
        ButtonConfiguration c;
        ColorAsset label, box;
    };
    // The last two rows differ in the enabled flag alone, which shows that disabled wins over
    // pressed and hover.
    const Case cases[] = {
        {{false, true, false}, R::checkboxForgroundColorNormal, R::checkedBackgroundNormal},
        {{false, true, true}, R::checkboxForgroundColorHovered, R::checkedBackgroundHovered},
        {{true, true, true},
         R::checkboxForgroundColorPressed,
         R::checkedBackgroundPressed},  // pressed beats hover
        {{true, false, true}, R::checkboxForgroundColorDisabled, R::checkedBackgroundDisabled},
    };
    theme.selectTheme(ThemeKey::velmorTheme);
    for (const Case& c : cases) {
        const CheckboxLook look = CheckboxButtonStyle(CheckboxState::checked).look(c.c, theme);
        EXPECT_EQ(look.label, role(c.label));
        EXPECT_EQ(look.box, role(c.box));
        // The symbol has no hovered, pressed or disabled colour: the four states share the normal
        // role.
        EXPECT_EQ(look.symbol, role(R::checkerBoxSymbolColorNormal));
    }
}

TEST_F(Checkbox, ShapeAndCases) {
    EXPECT_EQ(CheckmarkShape{}.path(0, 0, 10, 5), (std::array<Point, 3>{{{0, 0}, {0, 5}, {10, 5}}}));
    EXPECT_EQ(kAllCheckboxStates,
              (std::array{CheckboxState::checked, CheckboxState::unchecked, CheckboxState::partialChecked}));
}

TEST_F(Checkbox, RenderedBoxesPerState) {
    theme.selectTheme(ThemeKey::standardTheme);
    const QColor box = toQColor(role(R::checkedBackgroundNormal));
    const QColor symbol = toQColor(role(R::checkerBoxSymbolColorNormal));

    CheckboxButton unchecked(theme, "Sync", CheckboxState::unchecked);
    // The 20-point box is centred vertically, so in a widget 30 high it would start at 5. The
    // offset is reused for the other two widgets, which relies on their having the same height.
    const int top = (unchecked.height() - 20) / 2;
    QImage image = render(unchecked);
    EXPECT_EQ(image.pixelColor(0, top + 10), box);         // the outline
    EXPECT_EQ(image.pixelColor(10, top + 10).alpha(), 0);  // no fill

    CheckboxButton partial(theme, "Sync", CheckboxState::partialChecked);
    image = render(partial);
    EXPECT_EQ(image.pixelColor(10, top + 10), symbol);  // the 8 x 2 bar in the middle
    EXPECT_EQ(image.pixelColor(10, top + 4), box);      // filled around it
    EXPECT_EQ(image.pixelColor(4, top + 10), box);

    CheckboxButton checked(theme, "Sync", CheckboxState::checked);
    image = render(checked);
    EXPECT_EQ(image.pixelColor(10, top + 4), box);
    // A threshold instead of an exact colour, so a stroke edge blended with the box still passes.
    EXPECT_GT(image.pixelColor(12, top + 10).red(), 200);  // on the rising stroke of the white mark
    // The unchecked box has alpha 0 at this same point, so opacity here means the box is filled.
    EXPECT_EQ(image.pixelColor(10, top + 10).alpha(), 255);
    EXPECT_EQ(checked.width(), unchecked.width());  // box, 12 points, then the label
}
