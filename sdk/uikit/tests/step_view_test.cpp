/*
 * Checks the step indicator first as data, then as pixels. stepMarks turns a current step and a
 * total into a list of marks with size and fill, and StepView lays such marks out in a row and
 * paints them in the colours of the selected look.
 */
#include "lumora/uikit/step_view.h"

#include <gtest/gtest.h>

#include "kit_test_support.h"
#include "lumora/uikit/kit_qt.h"

using namespace lumora::sdk;
using lumora::sdk::testing::render;

namespace {

using StepViewTest = lumora::sdk::testing::KitTest;

// "bar" for the current step, "dot" for every other.
std::string shapes(const std::vector<StepMark>& marks) {
    std::string text;
    for (const StepMark& mark : marks)
        text += std::string(text.empty() ? "" : " ") + (mark.current ? "bar" : "dot");
    return text;
}

TEST_F(StepViewTest, OneBarForTheCurrentStepAndDotsForTheOthers) {
    // Steps count from 0, so 2 of 4 is the third mark. A current step outside the range, such as 4
    // of 4 or -1, leaves dots only, and a total of zero or less gives no marks.
    const struct {
        int current, total;
        const char* shapes;
    } cases[] = {
        {2, 4, "dot dot bar dot"},  {0, 1, "bar"}, {4, 4, "dot dot dot dot"},
        {-1, 4, "dot dot dot dot"}, {0, 0, ""},    {1, -3, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shapes(stepMarks(c.current, c.total)), c.shapes) << c.current << " of " << c.total;
    }
    const auto marks = stepMarks(1, 2);
    EXPECT_EQ(marks[0].width, 5);
    EXPECT_EQ(marks[0].height, 5);
    EXPECT_EQ(marks[0].fill, ColorAsset::otherStepColor);
    EXPECT_EQ(marks[1].width, 16);
    EXPECT_EQ(marks[1].height, 4);
    EXPECT_EQ(marks[1].fill, ColorAsset::currentStepColor);
}

TEST_F(StepViewTest, MarksStandEightApartOnTheBottomEdgeInTheLooksColours) {
    for (const ThemeKey& look : {ThemeKey::velmorTheme, ThemeKey::qorTheme, ThemeKey::standardTheme}) {
        theme.selectTheme(look);
        StepView view(theme, 2, 4);
        // Four marks have three gaps, so the width is 55; the height is that of the taller mark,
        // the 5-point dot.
        EXPECT_EQ(view.size(), QSize(5 + 8 + 5 + 8 + 16 + 8 + 5, 5)) << look.key();
        const QImage image = render(view);
        // The bar: from x 26 to 42, the bottom 4 rows; the dots span all 5.
        EXPECT_EQ(image.pixelColor(34, 3).rgb(), toQColor(role(ColorAsset::currentStepColor)).rgb())
            << look.key();
        EXPECT_EQ(image.pixelColor(34, 0).alpha(), 0) << "the bar keeps to the bottom edge";
        EXPECT_EQ(image.pixelColor(2, 2).rgb(), toQColor(role(ColorAsset::otherStepColor)).rgb())
            << look.key();
        EXPECT_EQ(image.pixelColor(9, 2).alpha(), 0) << "8 points between marks";
    }
    // Without marks no gap may be counted either, or the width would not come out as 0.
    StepView none(theme, 0, 0);
    EXPECT_EQ(none.size(), QSize(0, 0));
}

}  // namespace
