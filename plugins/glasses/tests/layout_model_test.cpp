/*
 * Checks the layout model from the outside: stored preset texts, decoding and encoding of screens,
 * grid overlap, and the lookups from raw numbers to modes and ratios. The preset test decodes each
 * text and hands the screens to a shared helper, which compares them with a table of expected
 * rows. The remaining tests build their own small inputs, so no state passes between tests and
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>

#include "model/layout_data.h"
#include "model/layout_mode.h"
#include "model/layout_presets.h"

using namespace lumora::veyra;

namespace {

// Rows are filled by position, and the first ten fields share one type, so swapped numbers still
// compile and only show up as a failed comparison.
struct Row {
    std::int64_t index, x, y, width, height, hres, vres, left, top, id;
    bool physical;
};

// A size mismatch returns from this helper before the loop, which keeps layout[i] in range; the
// calling test still goes on to its next case.
void expectScreens(const std::vector<LayoutData>& layout, const std::vector<Row>& rows) {
    ASSERT_EQ(layout.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& s = layout[i];
        const auto& r = rows[i];
        // Comparing all ten numbers as one vector makes a failure print the whole screen instead
        // of a single field.
        EXPECT_EQ((std::vector<std::int64_t>{s.DisplayIndex, s.X, s.Y, s.Width, s.Height, s.HRes, s.VRes,
                                             s.Left, s.Top, s.DisplayID}),
                  (std::vector<std::int64_t>{r.index, r.x, r.y, r.width, r.height, r.hres, r.vres, r.left,
                                             r.top, r.id}))
            << "screen " << i;
        EXPECT_EQ(s.IsPhysicalDisplay, r.physical) << "screen " << i;
        EXPECT_FALSE(s.isClicked);
    }
}

}  // namespace

TEST(LayoutPresets, LengthsAndDecodedTables) {
    // Shared by the three game presets: their virtual screen covers rows 23 to 31 (23 + 9 = 32),
    // so a physical screen at row 33 leaves one row free. The unlimited preset ends at row 35 and
    // needs its own entry at 37.
    const Row physicalBelow{1, 59, 33, 16, 10, 1728, 1117, 0, 0, 1, true};
    const struct {
        std::string_view text;
        std::size_t length;
        std::vector<Row> rows;
    } cases[] = {
        {workLayoutPreset,
         653,
         {{1, 59, 23, 16, 10, 1728, 1117, 0, 0, 1, true},
          {2, 42, 23, 16, 9, 0, 0, 42, 23, -1, false},
          {3, 76, 23, 16, 9, 0, 0, 76, 23, -1, false}}},
        {gameLayoutPreset16x9, 553, {{2, 59, 23, 16, 9, 1728, 1117, 0, 0, -1, false}, physicalBelow}},
        {gameLayoutPreset32x9, 553, {{2, 51, 23, 32, 9, 1728, 1117, 0, 0, -1, false}, physicalBelow}},
        {gameLayoutPreset48x9, 553, {{2, 43, 23, 48, 9, 1728, 1117, 0, 0, -1, false}, physicalBelow}},
        {unlimitedLayoutPreset,
         554,
         {{2, 43, 10, 48, 26, 1728, 1117, 0, 0, -1, false}, {1, 59, 37, 16, 10, 1728, 1117, 0, 0, 1, true}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text.size(), c.length);
        EXPECT_NE(c.text.back(), '\n');
        const auto layout = decodeLayout(std::string(c.text));
        // Must stop the test here, since the next line dereferences the result.
        ASSERT_TRUE(layout);
        expectScreens(*layout, c.rows);
    }
    // Indentation and key order differ between the presets, so these prefixes pin the exact text,
    // which the decoded rows cannot do.
    EXPECT_TRUE(workLayoutPreset.starts_with("[\n  {\n    \"IsPhysicalDisplay\" : true,\n"));
    EXPECT_TRUE(gameLayoutPreset16x9.starts_with("    [\n      {\n        \"Width\" : 16,\n"));
    EXPECT_EQ(gameLayoutPreset(169), gameLayoutPreset16x9);
    EXPECT_EQ(gameLayoutPreset(329), gameLayoutPreset32x9);
    EXPECT_EQ(gameLayoutPreset(489), gameLayoutPreset48x9);
    // 1618 is a valid ratio further down, yet it has no game preset: a known ratio does not imply
    // a preset.
    for (const std::int64_t other : {219, 1618, 1632, 0}) {
        EXPECT_FALSE(gameLayoutPreset(other)) << other;
    }
}

TEST(LayoutData, DecodingNeedsEveryKeyWithItsTypeAndIgnoresIsClicked) {
    // The closing brace is left off so that each case can append a key or swap the last value
    // before closing the object.
    const std::string complete =
        R"({"Width":1,"Height":1,"X":5,"Y":6,"DisplayIndex":2,"HRes":0,"VRes":0,"Left":0,"Top":0,)"
        R"("DisplayID":-1,"IsPhysicalDisplay":false)";
    const auto withClick = decodeLayout("[" + complete + R"(,"isClicked":true}])");
    ASSERT_TRUE(withClick);
    EXPECT_FALSE(withClick->front().isClicked);

    std::string error;
    EXPECT_FALSE(
        decodeLayout(R"([{"Width":1,"Height":1,"X":5,"Y":6,"DisplayIndex":2,"HRes":0,"VRes":0,"Top":0,)"
                     R"("DisplayID":-1,"IsPhysicalDisplay":false}])",
                     &error));
    EXPECT_EQ(error, "missing key Left");
    // Cutting at the first comma replaces the Width member; cutting at the last colon replaces the
    // IsPhysicalDisplay value.
    for (const std::string& bad :
         {std::string(R"([{"Width":"1")") + complete.substr(complete.find(',')) + "}]",  // text for a number
          std::string("[").append(complete.substr(0, complete.rfind(':'))).append(":0}]"),  // number for a
                                                                                            // Boolean
          std::string(R"([{"Width":1.5)") + complete.substr(complete.find(',')) + "}]", std::string(""),
          std::string("{}"), std::string("[1]")}) {
        EXPECT_FALSE(decodeLayout(bad)) << bad;
    }
    // An empty array is a successful decode with zero screens, unlike the empty string above.
    EXPECT_TRUE(decodeLayout("[]"));
}

TEST(LayoutData, EncodingRoundTripsAndNeverCarriesTheSelection) {
    LayoutData screen;
    screen.isClicked = true;
    screen.X = -3;
    const std::string text = encodeLayout({screen});
    EXPECT_EQ(text.find("isClicked"), std::string::npos);
    const auto back = decodeLayout(text);
    ASSERT_TRUE(back);
    // The original is still selected while the decoded copy is not, so this holds only if equality
    // ignores isClicked.
    EXPECT_EQ(*back, std::vector<LayoutData>{screen});
}

TEST(LayoutData, CellsAndOverlap) {
    LayoutData one;
    one.Width = 1;
    one.Height = 1;
    one.X = 4;
    one.Y = 7;
    EXPECT_EQ(one.occupiedGridPoints(), (std::unordered_set<GridPoint, GridPointHash>{{4, 7}}));

    // Both screens keep the same default Y and Height, so columns alone decide: 42 + 16 = 58 is
    // the first free column, and moving the right screen to 57 shares exactly one.
    LayoutData left;  // columns 42..57
    left.X = 42;
    left.Width = 16;
    LayoutData right = left;  // columns 58..73: touching, not overlapping
    right.X = 58;
    EXPECT_FALSE(left.overlaps(right));
    right.X = 57;
    EXPECT_TRUE(left.overlaps(right));
    // overlaps() agrees with the cell sets.
    const auto a = left.occupiedGridPoints();
    EXPECT_TRUE(std::any_of(a.begin(), a.end(),
                            [&](const GridPoint& p) { return right.occupiedGridPoints().count(p); }));
}

TEST(LayoutMode, RawValues) {
    EXPECT_EQ(layoutModeFromRaw(0), LayoutMode::extendMode);
    EXPECT_EQ(layoutModeFromRaw(6), LayoutMode::customMode2);
    // 7 is the first value past the last mode; the 64-bit extremes would expose a lookup that
    // narrows the number before checking its range.
    for (const std::int64_t none :
         {std::int64_t{7}, std::int64_t{-1}, std::int64_t{INT64_MAX}, std::int64_t{INT64_MIN}}) {
        EXPECT_FALSE(layoutModeFromRaw(none)) << none;
    }
    for (std::int64_t raw = 0; raw < 7; ++raw) {
        EXPECT_EQ(rawValue(*layoutModeFromRaw(raw)), raw);
    }
}

TEST(VirtualScreenRatios, TableAndRoundTrip) {
    for (const auto& info : kVirtualScreenRatios) {
        EXPECT_EQ(ratioFromRaw(info.rawValue), info.ratio);
        // Compares addresses, so ratioInfo must return the table entry itself, and the loop must
        // bind by reference.
        EXPECT_EQ(&ratioInfo(info.ratio), &info);
    }
    EXPECT_EQ(ratioFromRaw(1618), VirtualScreenRatios::w16h18);
    EXPECT_EQ(ratioInfo(VirtualScreenRatios::w16h32).height, 32);
    EXPECT_STREQ(ratioInfo(VirtualScreenRatios::w21h9).label, "21:9");
    // Near misses: one side of a ratio alone, one above 169 and 1618, and a negated value.
    for (const std::int64_t none : {0, 16, 9, 170, 1619, -169}) {
        EXPECT_FALSE(ratioFromRaw(none)) << none;
    }
}
