/*
 * Checks the arithmetic that places a new virtual screen against a side of an existing one on the
 * layout grid. The tests start with the bare position for a side, go on to which sides are free
 * and whether a rectangle fits there, and end with the complete proposals built for a side.
 * Screens are named by their display index, and an index that is not in the layout yields no side,
 * no fit and no proposal.
 */
#include "model/side_placement.h"

#include <gtest/gtest.h>

#include "layout_editor_fixture.h"

namespace lumora::veyra {
namespace {

using testing::kPhysical;
using testing::screen;

using Sides = std::vector<AvailableSides>;

TEST(SidePlacement, PositionsAgainstEachSideOfThePhysicalScreen) {
    // The expected cells follow from a 16 x 10 screen at (59, 23): 59 - 16 = 43, 59 + 16 = 75, 23
    // - 9 = 14 and 23 + 10 = 33.
    EXPECT_EQ(positionForSide(AvailableSides::left, kPhysical, 16, 9), (GridCell{43, 23}));
    EXPECT_EQ(positionForSide(AvailableSides::right, kPhysical, 16, 9), (GridCell{75, 23}));
    EXPECT_EQ(positionForSide(AvailableSides::top, kPhysical, 16, 9), (GridCell{59, 14}));
    EXPECT_EQ(positionForSide(AvailableSides::bottom, kPhysical, 16, 9), (GridCell{59, 33}));
    // An odd width puts the extra cell on the left: cx 67, floor(56.5) = 56.
    EXPECT_EQ(positionForSide(AvailableSides::top, kPhysical, 21, 9), (GridCell{56, 14}));
    // The fit test for 21 x 9 on the left tests (38, 23), with no gap.
    EXPECT_EQ(positionForSide(AvailableSides::left, kPhysical, 21, 9), (GridCell{38, 23}));
}

TEST(SidePlacement, FreeSidesFollowNeighboursTheGridAndTheEntryLimit) {
    // The result is compared as a vector, so the order left, right, top, bottom is part of what is
    // checked.
    const Sides all{AvailableSides::left, AvailableSides::right, AvailableSides::top, AvailableSides::bottom};
    EXPECT_EQ(availableSides({kPhysical}, 1), all);
    // No entry has index 7, so there is no screen to attach to.
    EXPECT_TRUE(availableSides({kPhysical}, 7).empty());
    EXPECT_TRUE(availableSides({}, 1).empty());

    // A neighbour starting two cells to the left blocks left; one ending where the test rectangle
    // begins does not.
    const Sides withoutLeft{AvailableSides::right, AvailableSides::top, AvailableSides::bottom};
    // The test rectangle on the left covers columns 43 to 58. A neighbour at 41 reaches column 56
    // and overlaps it; one at 27 ends at 27 + 16 = 43 and only touches.
    EXPECT_EQ(availableSides({kPhysical, screen(2, 41, 23, 16, 9)}, 1), withoutLeft);
    EXPECT_EQ(availableSides({kPhysical, screen(2, 27, 23, 16, 9)}, 1), all);

    // The top row has no top; x + w + 16 = 133 keeps right, 134 loses it.
    const Sides noTop{AvailableSides::left, AvailableSides::right, AvailableSides::bottom};
    EXPECT_EQ(availableSides({screen(1, 59, 0, 16, 10)}, 1), noTop);
    EXPECT_EQ(availableSides({screen(1, 101, 23, 16, 10)}, 1), all);
    const Sides noRight{AvailableSides::left, AvailableSides::top, AvailableSides::bottom};
    EXPECT_EQ(availableSides({screen(1, 102, 23, 16, 10)}, 1), noRight);

    // Five entries still offer sides, six offer none.
    std::vector<LayoutData> layout{kPhysical};
    // These four sit in one row from y 50 on, below every test rectangle, so they block no side
    // and only the number of entries changes.
    for (std::int64_t i = 2; i <= 5; ++i) {
        layout.push_back(screen(i, (i - 2) * 17, 50, 16, 8));
    }
    EXPECT_EQ(availableSides(layout, 1), all);
    layout.push_back(screen(6, 100, 50, 16, 8));
    EXPECT_TRUE(availableSides(layout, 1).empty());
}

TEST(SidePlacement, FitTestLeavesTheBaseAndTheProposalOutOfTheWay) {
    // 59 - 21 = 38, so the rectangle ends exactly where the base begins, and touching it is
    // allowed.
    EXPECT_TRUE(canPlaceRectangle({kPhysical}, 1, AvailableSides::left, 21, 9));
    EXPECT_FALSE(canPlaceRectangle({kPhysical}, 4, AvailableSides::left, 16, 9));
    EXPECT_FALSE(canPlaceRectangle({kPhysical}, 1, AvailableSides::top, 16, 32));  // above row 0
    // The neighbour covers columns 40 to 44 and rows 20 to 24, which cuts into the proposal at
    // columns 38 to 58 and rows 23 to 31.
    EXPECT_FALSE(canPlaceRectangle({kPhysical, screen(2, 40, 20, 5, 5)}, 1, AvailableSides::left, 21, 9));
}

TEST(SidePlacement, ProposalsAndRatioChanges) {
    const auto left = proposeScreen({kPhysical}, AvailableSides::left, 16, 9, 1);
    ASSERT_TRUE(left);
    EXPECT_EQ((GridCell{left->X, left->Y}), (GridCell{43, 23}));  // top rows aligned
    EXPECT_EQ(left->DisplayIndex, 1);
    // A proposal has no display behind it yet and carries the id -1.
    EXPECT_EQ(left->DisplayID, -1);
    EXPECT_EQ((GridCell{left->Left, left->Top}), (GridCell{43, 23}));
    EXPECT_FALSE(left->IsPhysicalDisplay);
    EXPECT_FALSE(proposeScreen({kPhysical}, AvailableSides::left, 16, 9, 3));

    LayoutData base = kPhysical;
    // A resolution unlike the ratio asked for, so that the check below shows it is taken over from
    // the base and not worked out from 21:9.
    base.HRes = 1728;
    base.VRes = 1117;
    const auto wide = proposeWithRatio({base}, VirtualScreenRatios::w21h9, AvailableSides::left, 1);
    ASSERT_TRUE(wide);
    // 59 - 21 - 1 = 37 leaves the empty column. The base's middle row is 28, and 28 - 4.5 = 23.5
    // goes up to 24, unlike the plain proposal, which keeps the top row 23.
    EXPECT_EQ((GridCell{wide->X, wide->Y}), (GridCell{37, 24}));  // one empty column, rows centred
    EXPECT_EQ((GridCell{wide->Width, wide->Height}), (GridCell{21, 9}));
    EXPECT_EQ((GridCell{wide->HRes, wide->VRes}), (GridCell{1728, 1117}));
    const auto below = proposeWithRatio({base}, VirtualScreenRatios::w48h9, AvailableSides::bottom, 1);
    ASSERT_TRUE(below);
    // The middle column 67 less half of 48 gives 43, and 33 + 1 = 34 leaves one empty row below
    // the base.
    EXPECT_EQ((GridCell{below->X, below->Y}), (GridCell{43, 34}));
    EXPECT_FALSE(proposeWithRatio({base}, VirtualScreenRatios::w16h9, AvailableSides::left, 4));
}

TEST(SidePlacement, LowestFreeIndexFillsGapsFirst) {
    EXPECT_EQ(lowestFreeIndex({}), 1);
    EXPECT_EQ(lowestFreeIndex({kPhysical}), 2);
    EXPECT_EQ(lowestFreeIndex({kPhysical, screen(2, 0, 0, 16, 9), screen(4, 20, 0, 16, 9)}), 3);
}

TEST(SidePlacement, SideTexts) {
    EXPECT_EQ(sidesText({AvailableSides::left, AvailableSides::bottom}), "[left, bottom]");
    EXPECT_EQ(sidesText({}), "[]");
}

}  // namespace
}  // namespace lumora::veyra
