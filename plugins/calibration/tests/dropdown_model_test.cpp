// The dial page's dropdown apart from drawing: list frame, taps, the head and hovering.
#include <gtest/gtest.h>

#include "general_dropdown_model.h"

namespace lumora::calibration {
namespace {

// The owner's state, as the dial page keeps it.
struct Owner {
    std::vector<OSDDropdownOption> options;
    bool open = false;
    bool hovering = false;
    std::vector<std::pair<std::int64_t, bool>> changes;  // index, the owner's flag of that row when told
    std::vector<std::tuple<bool, std::int64_t, std::string>> hovers;

    // The callbacks capture this, so the Owner must stay at its address while a model uses them.
    // The options getter returns a copy: a flag changed in that copy reaches the owner only when
    // the list is handed back through the setter.
    DropdownOwner<OSDDropdownOption> binding() {
        return {[this] { return options; },
                [this](std::vector<OSDDropdownOption> v) { options = std::move(v); }, [this] { return open; },
                [this](bool v) { open = v; }, [this](bool v) { hovering = v; }};
    }
};

// Each call draws new random ids, so two lists with the same titles still count as different
// options. The default of -1 matches no index and leaves every row unselected.
std::vector<OSDDropdownOption> makeOptions(int count, int selected = -1) {
    std::vector<OSDDropdownOption> options;
    for (int i = 0; i < count; ++i) {
        options.emplace_back(sdk::Uuid::random(), "Option " + std::to_string(i),
                             sdk::ImageRef{"icon" + std::to_string(i), nullptr}, i == selected, std::any{});
    }
    return options;
}

// The model's callbacks point into this object, so a Fixture must not be moved once built. The
// owner is declared first and therefore outlives the model on destruction.
struct Fixture {
    Owner owner;
    std::unique_ptr<GeneralDropdownModel<OSDDropdownOption>> model;

    explicit Fixture(std::vector<OSDDropdownOption> options, bool multiple = false,
                     DropdownType type = DropdownType::drop_down) {
        // The options must be in place before the model is built, because tests expect a
        // preselected option in the head without calling optionsChanged.
        owner.options = std::move(options);
        DropdownSetup setup{5, 360, 48, "Not avaliable", false, multiple, type};
        model = std::make_unique<GeneralDropdownModel<OSDDropdownOption>>(
            owner.binding(), setup,
            [this](std::int64_t index, const OSDDropdownOption&) {
                // Looks the flag up in the owner's list instead of the option passed in, which
                // lets a test see whether the list was updated before the callback ran.
                owner.changes.emplace_back(index,
                                           owner.options.at(static_cast<std::size_t>(index)).isSelected());
            },
            [this](bool hovering, std::int64_t index, const OSDDropdownOption& option) {
                owner.hovers.emplace_back(hovering, index, option.title());
            });
    }
};

// Height is the row count times 48, capped at five rows: 12 rows give 5 x 48 = 240 and scroll, 3
// rows give 144 and do not. Positions count from the top of the head, downwards.
TEST(DialDropdown, ListFrameFollowsRowsAndDirection) {
    Fixture twelve(makeOptions(12));
    EXPECT_DOUBLE_EQ(twelve.model->listFrame().height, 240);
    EXPECT_TRUE(twelve.model->listFrame().scrolls());
    Fixture three(makeOptions(3));
    EXPECT_DOUBLE_EQ(three.model->listFrame().height, 144);
    EXPECT_FALSE(three.model->listFrame().scrolls());
    EXPECT_DOUBLE_EQ(three.model->listFrame().top, 48 + 4) << "4 points below the head";
    Fixture up(makeOptions(3), false, DropdownType::drop_up);
    const auto frame = up.model->listFrame();
    // With a height of 144 the list has to start at -148 to end at -4.
    EXPECT_DOUBLE_EQ(frame.top + frame.height, -4) << "ends 4 points above the head";
    Fixture empty({});
    EXPECT_DOUBLE_EQ(empty.model->listFrame().height, 0);
    EXPECT_EQ(empty.model->headText(), "Not avaliable");
}

// Follows a tap through the model: the flags are rewritten so that one row is selected, the list
// closes, the head takes over title and icon, and the owner is told.
TEST(DialDropdown, RowTapMarksOnlyThatRowAndTellsTheOwnerAfterwards) {
    Fixture f(makeOptions(4));
    EXPECT_EQ(f.model->headText(), "Not avaliable");
    f.model->tapHead();
    ASSERT_TRUE(f.owner.open);
    f.model->tapRow(2);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.owner.options[i].isSelected(), i == 2) << i;
    }
    EXPECT_FALSE(f.owner.open);
    EXPECT_EQ(f.model->headText(), "Option 2");
    EXPECT_EQ(f.model->headIcon()->name, "icon2");
    // The owner's array already holds the new flag when the callback runs.
    EXPECT_EQ(f.owner.changes, (std::vector<std::pair<std::int64_t, bool>>{{2, true}}));
}

// With multiple selection the flags are left to the owner. The tap still closes the list and
// reports row 1, whose flag is false because nothing has set it.
TEST(DialDropdown, MultipleSelectionChangesNoFlagAndReportsTheTappedOption) {
    Fixture f(makeOptions(3, 0), true);
    f.model->tapHead();
    f.model->tapRow(1);
    EXPECT_TRUE(f.owner.options[0].isSelected());
    EXPECT_FALSE(f.owner.options[1].isSelected());
    EXPECT_EQ(f.model->headText(), "Option 0");
    EXPECT_FALSE(f.owner.open);
    EXPECT_EQ(f.owner.changes, (std::vector<std::pair<std::int64_t, bool>>{{1, false}}));
}

// Whether the list is open is kept by the owner alone. If the model held its own copy, the tap
// after the owner closed the list would be taken as a second close.
TEST(DialDropdown, AListTheOwnerClosedOpensOnTheNextHeadTap) {
    Fixture f(makeOptions(3));
    f.model->tapHead();
    f.owner.open = false;  // the owner closes it
    f.model->tapHead();
    EXPECT_TRUE(f.owner.open);
    f.model->tapHead();
    EXPECT_FALSE(f.owner.open);

    f.owner.open = true;  // the owner opens it
    f.model->tapRow(0);
    EXPECT_FALSE(f.owner.open) << "a row tap closes a list the owner opened";
}

// Options compare by id, so optionsChanged sees a list with the same ids as unchanged and keeps
// the head, even though the selection has moved from row 0 to row 2.
TEST(DialDropdown, HeadFollowsNewIdsNotChangedFlags) {
    Fixture f(makeOptions(3, 0));
    EXPECT_EQ(f.model->headText(), "Option 0");
    for (std::size_t i = 0; i < 3; ++i) {
        f.owner.options[i].setIsSelected(i == 2);
    }
    f.model->optionsChanged();
    EXPECT_EQ(f.model->headText(), "Option 0") << "same ids, other flags";
    // New ids make this a different list, so the head is worked out again from the flags.
    f.owner.options = makeOptions(3, 1);
    f.model->optionsChanged();
    EXPECT_EQ(f.model->headText(), "Option 1");
    // A new list with no selected row brings the placeholder back rather than keeping the old
    // title.
    f.owner.options = makeOptions(3);
    f.model->optionsChanged();
    EXPECT_EQ(f.model->headText(), "Not avaliable");
}

// Each event carries the row it concerns, so moving from row 1 to row 2 arrives as leaving 1 and
// then entering 2. An owner that shows a preview depends on this order.
TEST(DialDropdown, HoverReportsLeavingThenEntering) {
    Fixture f(makeOptions(3));
    f.model->hoverRow(1, true);
    f.model->hoverRow(1, false);
    f.model->hoverRow(2, true);
    using Hover = std::tuple<bool, std::int64_t, std::string>;
    EXPECT_EQ(f.owner.hovers,
              (std::vector<Hover>{{true, 1, "Option 1"}, {false, 1, "Option 1"}, {true, 2, "Option 2"}}));
    // Hovering over the head reaches the owner through the last setter of binding().
    f.model->hoverHead(true);
    EXPECT_TRUE(f.owner.hovering);
}

TEST(DialDropdown, OptionsAreEqualByIdAlone) {
    const auto id = sdk::Uuid::random();
    const OSDDropdownOption a(id, "A", std::nullopt, false, std::any{});
    // Differs from the first option in title, icon, flag and attached value, and shares only the
    // id.
    const OSDDropdownOption b(id, "B", sdk::ImageRef{"x", nullptr}, true, std::any{1});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, OSDDropdownOption(sdk::Uuid::random(), "A", std::nullopt, false, std::any{}));
}

}  // namespace
}  // namespace lumora::calibration
