/*
 * Follows the drop-down from option values through the model and its styles to a widget that is
 * clicked and typed into. Its state lies outside the model, in three published values for the
 * options, the selected option and the open flag. Taps write through bindings to these, and most
 * model tests read the result back from the owner. Whoever owns the values has to outlive the
 * models and views bound to them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "kit_test_support.h"
#include "lumora/uikit/custom_scroll_view.h"
#include "lumora/uikit/dropdown_expand_button_style.h"
#include "lumora/uikit/dropdown_main_button_style.h"
#include "lumora/uikit/dropdown_model.h"
#include "lumora/uikit/dropdown_view.h"

using namespace lumora::sdk;

namespace {

// Ids are random, the title and the device type both carry the index, and no option starts
// flagged. The tests recognise an option by its title, "Option 2" being index 2.
std::vector<DropdownOption> makeOptions(int count) {
    std::vector<DropdownOption> options;
    for (int i = 0; i < count; ++i) {
        options.emplace_back(Uuid::random(), "Option " + std::to_string(i), false, i);
    }
    return options;
}

// The owner's state, as a page keeps it.
struct Owner {
    // No option is selected, even when the list starts open, so a test sees exactly which call
    // makes the first selection.
    explicit Owner(int count, bool open = false) : options(makeOptions(count)), isOpen(open) {}

    // The model is bound to this owner's members, so several models of one owner would share its
    // state. rowNumber is how many 30-point rows show before the list scrolls, and it may be a
    // fraction.
    DropdownModel<DropdownOption> model(bool multiple = false, double rowNumber = 5) {
        return DropdownModel<DropdownOption>(200, 30, "Choose", options, selected, isOpen, multiple,
                                             rowNumber);
    }
    // Reads the flags inside the options, which are stored apart from the selected option and can
    // disagree with it until a row is picked.
    std::vector<bool> flags() const {
        std::vector<bool> f;
        for (const auto& o : options.get()) f.push_back(o.isSelected());
        return f;
    }

    Published<std::vector<DropdownOption>> options;
    Published<std::optional<DropdownOption>> selected;
    Published<bool> isOpen;
};

}  // namespace

TEST(DropdownOption, EqualityComparesEveryFieldAndFlagWritesOnlyTheFlag) {
    const Uuid id = Uuid::random();
    DropdownOption a(id, "Standard", false, 3);
    DropdownOption flipped = a;
    flipped.setIsSelected(true);
    // Equality takes in the flag as well as the id, so comparing with an option saved before a
    // pick can fail for the same entry. Match by id to find an option again.
    EXPECT_NE(a, flipped);
    EXPECT_EQ(flipped.id(), id);
    EXPECT_EQ(flipped.title(), "Standard");
    EXPECT_EQ(flipped.deviceType(), 3);
    EXPECT_NE(DropdownOption(Uuid::random(), "Same", false, 0),
              DropdownOption(Uuid::random(), "Same", false, 0));
}

// Each step is a tap (or the owner writing the open flag) with what the bindings read afterwards.
TEST(DropdownModel, OpenPickCloseSequences) {
    enum class Act { head, row0, row1, row2, ownerCloses };
    struct Step {
        Act act;
        bool open;
        std::optional<int> selected;  // index of the selected option's title
        std::vector<bool> flags;
    };
    struct Case {
        const char* name;
        // Written to the open flag before the model is made, to cover a list that no tap opened.
        bool startOpen;
        bool multiple;
        std::vector<Step> steps;
    };
    // The steps of a case build on each other. In the first, picking row 1 leaves it selected and
    // flagged, which is why reopening still expects index 1, and picking it again closes the list
    // without clearing the flag.
    const std::vector<Case> cases = {
        {"open, pick, reopen, pick the same",
         false,
         false,
         {{Act::head, true, std::nullopt, {false, false, false}},
          {Act::row1, false, 1, {false, true, false}},
          {Act::head, true, 1, {false, true, false}},
          {Act::row1, false, 1, {false, true, false}}}},
        {"head closes what it opened",
         false,
         false,
         {{Act::head, true, std::nullopt, {false, false, false}},
          {Act::head, false, std::nullopt, {false, false, false}}}},
        // A list the owner closed opens again on the very next tap, not on the second.
        {"closed from outside opens on the next tap",
         false,
         false,
         {{Act::head, true, std::nullopt, {false, false, false}},
          {Act::ownerCloses, false, std::nullopt, {false, false, false}},
          {Act::head, true, std::nullopt, {false, false, false}}}},
        {"created open: first tap closes",
         true,
         false,
         {{Act::head, false, std::nullopt, {false, false, false}}}},
        {"created open: a pick closes", true, false, {{Act::row2, false, 2, {false, false, true}}}},
        {"multiple selection only closes",
         false,
         true,
         {{Act::head, true, std::nullopt, {false, false, false}},
          {Act::row0, false, std::nullopt, {false, false, false}}}},
    };
    for (const Case& c : cases) {
        // A fresh owner and model for each case, so nothing carries over between cases. The owner
        // comes first because the model binds to it.
        Owner owner(3, c.startOpen);
        auto model = owner.model(c.multiple);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            switch (s.act) {
                case Act::head:
                    model.tapHead();
                    break;
                case Act::row0:
                    model.tapRow(0);
                    break;
                case Act::row1:
                    model.tapRow(1);
                    break;
                case Act::row2:
                    model.tapRow(2);
                    break;
                case Act::ownerCloses:
                    // Goes past the model on purpose: a model that remembered its own open state
                    // would take the next head tap for a close.
                    owner.isOpen.set(false);
                    break;
            }
            SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i));
            EXPECT_EQ(owner.isOpen.get(), s.open);
            EXPECT_EQ(owner.flags(), s.flags);
            if (s.selected) {
                // Stops the test before the empty optional would be dereferenced in the lines
                // below.
                ASSERT_TRUE(owner.selected.get());
                EXPECT_EQ(owner.selected.get()->title(), "Option " + std::to_string(*s.selected));
                // The selected value is a separate copy of the option, and it has to carry the
                // raised flag too, not the state from before the pick.
                EXPECT_TRUE(owner.selected.get()->isSelected());
            } else {
                EXPECT_FALSE(owner.selected.get());
            }
        }
    }
}

TEST(DropdownModel, FirstPickBringsDisagreeingFlagsInLine) {
    Owner owner(3);
    // A copy of the list: changing flags in it reaches the owner only through the set() below.
    auto options = owner.options.get();
    options[0].setIsSelected(true);
    options[2].setIsSelected(true);
    owner.options.set(options);
    auto model = owner.model();
    model.tapHead();
    model.tapRow(1);
    // Picking row 1 clears the flags on rows 0 and 2, so a pick rewrites the whole list of flags
    // and not just the entry for the previous selection.
    EXPECT_EQ(owner.flags(), (std::vector<bool>{false, true, false}));
}

TEST(DropdownModel, AppearingSelectsTheFirstOptionWithoutFlaggingIt) {
    Owner owner(2);
    auto model = owner.model();
    EXPECT_EQ(model.headText(), "Choose");
    // Appearing fills an empty selection with the first option but leaves its flag down, unlike a
    // tap on a row, which writes both.
    model.appear();
    ASSERT_TRUE(owner.selected.get());
    EXPECT_EQ(model.headText(), "Option 0");
    EXPECT_FALSE(owner.options.get()[0].isSelected());

    // With no options there is no first one to take, so the selection stays empty and the head
    // keeps its placeholder.
    Owner empty(0);
    auto emptyModel = empty.model();
    emptyModel.appear();
    EXPECT_FALSE(empty.selected.get());
    EXPECT_EQ(emptyModel.headText(), "Choose");
}

TEST(DropdownModel, ConstantSelectionKeepsThePlaceholderWhileFlagsChange) {
    Published<std::vector<DropdownOption>> options(makeOptions(2));
    Published<bool> open(false);
    // A constant binding ignores writes. The pick below therefore cannot change the selection or
    // the head text, but it still reaches the options through their own binding.
    DropdownModel<DropdownOption> model(200, 30, "Choose", options,
                                        Binding<std::optional<DropdownOption>>::constant(std::nullopt), open,
                                        false, 5);
    model.tapHead();
    model.tapRow(1);
    EXPECT_EQ(model.headText(), "Choose");
    EXPECT_TRUE(options.get()[1].isSelected());
}

TEST(DropdownModel, ListGeometry) {
    struct Case {
        int options;
        double rowNumber;
        double height;
        bool scrolls;
    };
    // The height is the smaller of the option count and rowNumber, times 30: 3 options give 90, 12
    // options with 5 rows give 150, and with 4.5 rows 135, which leaves half a row visible. The
    // list scrolls when there are more options than rows.
    const Case cases[] = {{0, 5, 0, false}, {3, 5, 90, false}, {12, 5, 150, true}, {12, 4.5, 135, true}};
    for (const Case& c : cases) {
        Owner owner(c.options);
        const DropdownListGeometry g = owner.model(false, c.rowNumber).listGeometry();
        EXPECT_DOUBLE_EQ(g.height, c.height) << c.options << " options, rowNumber " << c.rowNumber;
        EXPECT_EQ(g.scrolls(), c.scrolls);
        // The head's height of 30 plus a gap of 4.
        EXPECT_DOUBLE_EQ(g.top, 34);
        EXPECT_DOUBLE_EQ(g.width, 200);
    }
}

using DropdownStyles = lumora::sdk::testing::KitTest;

TEST_F(DropdownStyles, HeadArrowsPerLookAndState) {
    struct Case {
        // A pointer to the theme constant, so that the corner arc check below can compare
        // addresses.
        const ThemeKey* look;
        ButtonConfiguration config;  // pressed, enabled, hovered
        bool open;
        bool modelTitle;
        const char* arrow;
    };
    // Up arrows are expected for enabled open heads in the velmor and standard looks. An open but
    // disabled velmor head falls back to the down arrow, and an open qor head keeps "down_n" even
    // when pressed and hovered. The model title changes the arrow's name in the standard look but
    // not in velmor.
    const Case cases[] = {
        {&ThemeKey::velmorTheme, {false, true, false}, false, false, "velmor/combobox_down_n"},
        {&ThemeKey::velmorTheme, {false, true, false}, true, true, "velmor/combobox_up_n"},
        {&ThemeKey::velmorTheme, {false, false, false}, true, false, "velmor/combobox_down_n"},
        {&ThemeKey::qorTheme, {false, true, true}, false, false, "qor/combobox_down_h"},
        {&ThemeKey::qorTheme, {true, true, true}, false, false, "qor/combobox_down_p"},
        {&ThemeKey::qorTheme, {false, false, false}, true, false, "qor/combobox_down_d"},
        {&ThemeKey::qorTheme, {true, true, true}, true, false, "qor/combobox_down_n"},
        {&ThemeKey::standardTheme, {false, true, false}, false, false, "standard/combobox_down_n"},
        {&ThemeKey::standardTheme, {false, true, false}, true, true, "standard/combobox_up_n_modelTitle"},
        {&ThemeKey::standardTheme, {false, true, false}, false, true, "standard/combobox_down_n_modelTitle"},
    };
    for (const Case& c : cases) {
        theme.selectTheme(*c.look);
        const DropdownHeadLook look =
            DropdownMainButtonStyle(200, 30, c.open, nullptr, c.modelTitle).look(c.config, theme);
        EXPECT_EQ(look.arrow.name, c.arrow) << *c.look;
        // The corner arc belongs to the qor look alone; in the other two the colour has to be
        // absent, not merely transparent.
        EXPECT_EQ(look.cornerArcColor.has_value(), c.look == &ThemeKey::qorTheme);
    }
}

TEST_F(DropdownStyles, HeadColoursFollowStateAndModelTitle) {
    theme.selectTheme(ThemeKey::velmorTheme);
    const DropdownMainButtonStyle modelTitle(200, 30, false, nullptr, true);
    const DropdownHeadLook hovered = modelTitle.look({false, true, true}, theme);
    EXPECT_EQ(hovered.labelColor, role(ColorAsset::comboBoxForegroundColorHoveredModelTitle));
    EXPECT_EQ(hovered.borderColor, role(ColorAsset::comboBoxBorderColorHoveredModelTitle));
    // The model title has label and border roles of its own, but its fill comes from the ordinary
    // hovered item.
    EXPECT_EQ(hovered.fillColor, role(ColorAsset::comboBoxItemBackgroundColorHovered));
    const DropdownHeadLook pressedHovered =
        DropdownMainButtonStyle(200, 30, false, nullptr, false).look({true, true, true}, theme);
    // Both flags are set, and pressed wins over hover.
    EXPECT_EQ(pressedHovered.borderColor, role(ColorAsset::comboBoxBorderColorPressed));
}

TEST_F(DropdownStyles, SelectedRowKeepsItsLookAndVelmorShowsTheCheckmark) {
    theme.selectTheme(ThemeKey::velmorTheme);
    const DropdownExpandButtonStyle selected(200, 30, true, nullptr);
    // Plain, then pressed and hovered together: neither may replace the selected colours.
    for (ButtonConfiguration c :
         {ButtonConfiguration{false, true, false}, ButtonConfiguration{true, true, true}}) {
        const DropdownRowLook look = selected.look(c, theme);
        EXPECT_EQ(look.backgroundColor, role(ColorAsset::comboBoxItemBackgroundSelected));
        EXPECT_EQ(look.labelColor, role(ColorAsset::comboBoxItemForegroundColorSelected));
        ASSERT_TRUE(look.checkmark);
        EXPECT_EQ(look.checkmark->name, "velmor/combobox_checkmark");
    }
    // Disabled does beat selected for the background, while the check mark stays to show which row
    // is chosen.
    const DropdownRowLook disabled = selected.look({false, false, false}, theme);
    EXPECT_EQ(disabled.backgroundColor, role(ColorAsset::comboBoxItemBackgroundDisabled));
    EXPECT_TRUE(disabled.checkmark);
    theme.selectTheme(ThemeKey::qorTheme);
    // The same style object is asked again after the theme changed, so look() depends on the theme
    // passed in and not on one stored at construction.
    EXPECT_FALSE(selected.look({false, true, false}, theme).checkmark);
    const DropdownRowLook hovered =
        DropdownExpandButtonStyle(200, 30, false, nullptr).look({false, true, true}, theme);
    EXPECT_EQ(hovered.backgroundColor, role(ColorAsset::comboBoxItemBackgroundHovered));
}

TEST_F(DropdownStyles, ListOpensAsAnOverlayOfTheWindowAndAPickClosesIt) {
    // The widgets live on the stack in parent-first order. They are destroyed in reverse, each
    // child leaving its parent first, so no parent tries to delete a stack object.
    QWidget window;
    window.resize(400, 400);
    QWidget page(&window);  // a page that would clip the list
    // Only 40 high, too little for a list that starts 34 below the head and is 90 high. As a child
    // of the page it would be cut off.
    page.setGeometry(10, 10, 220, 40);
    Owner owner(3);
    DropdownView view(theme, 200, 30, "Choose", Binding<std::vector<DropdownOption>>(owner.options),
                      Binding<std::optional<DropdownOption>>(owner.selected), Binding<bool>(owner.isOpen),
                      false, nullptr, 5, false, &page);
    view.move(5, 5);
    window.show();
    EXPECT_EQ(view.head()->text(), "Option 0");  // appearing selected the first option

    QTest::mouseClick(view.head(), Qt::LeftButton);
    ASSERT_TRUE(owner.isOpen.get());
    ASSERT_NE(view.list(), nullptr);
    EXPECT_EQ(view.list()->parentWidget(), &window);
    // In window coordinates the head is at 10 + 5 = 15 both ways. The list starts 34 lower, at 49,
    // and three rows of 30 make its height 90.
    EXPECT_EQ(view.list()->geometry(), QRect(15, 15 + 34, 200, 90));
    ASSERT_EQ(view.rows().size(), 3u);

    page.move(30, 20);  // the list follows its head when the page moves
    EXPECT_EQ(view.list()->pos(), QPoint(35, 25 + 34));

    QTest::mouseClick(view.rows()[2], Qt::LeftButton);
    EXPECT_FALSE(owner.isOpen.get());
    EXPECT_EQ(view.list(), nullptr);
    EXPECT_EQ(view.head()->text(), "Option 2");
    // A closed list is removed by deferred deletion, which needs an explicit push here because no
    // event loop is running.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Writing the flag opens and closes the list just as clicks do. After such a close from
    // outside, a single click on the head has to open it again.
    owner.isOpen.set(true);
    ASSERT_NE(view.list(), nullptr);
    owner.isOpen.set(false);
    QTest::mouseClick(view.head(), Qt::LeftButton);
    EXPECT_TRUE(owner.isOpen.get());
}

// A dropdown near the window's bottom opens its list inside the window: above the dropdown where it
// fits there, else on the side with more room, cut to it, where every row can be reached by the keys and
// the highlighted row is in sight.
TEST_F(DropdownStyles, AListNearTheWindowsBottomStaysInsideTheWindow) {
    struct Case {
        const char* name;
        int options;
        int headTop;
        QRect list;  // in the window; rows 30 high, 5 shown at most, 4 points between head and list
    };
    // The window is 200 high. With the head at 170, a list below would start at 204, so its 90
    // points go above, from 76. Five rows need 150 and fit on neither side: at 110 there are 106
    // points above against 56 below, and at 40 there are 36 above against 126 below, so the larger
    // side wins and the list is cut to it.
    const Case cases[] = {
        {"fits below", 3, 20, QRect(5, 20 + 34, 200, 90)},
        {"fits above", 3, 170, QRect(5, 170 - 4 - 90, 200, 90)},
        {"scrolling list above", 5, 110, QRect(5, 0, 200, 110 - 4)},
        {"scrolling list below", 5, 40, QRect(5, 40 + 34, 200, 200 - 40 - 34)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(400, 200);
        Owner owner(c.options);
        DropdownView view(theme, 200, 30, "Choose", Binding<std::vector<DropdownOption>>(owner.options),
                          Binding<std::optional<DropdownOption>>(owner.selected), Binding<bool>(owner.isOpen),
                          false, nullptr, 5, false, &window);
        view.move(5, c.headTop);
        window.show();
        view.head()->setFocus();
        // Down on a closed head opens the list with the first row highlighted, which is why the
        // loop below presses no key for row 0.
        QTest::keyClick(view.head(), Qt::Key_Down);
        ASSERT_TRUE(owner.isOpen.get());
        ASSERT_NE(view.list(), nullptr);
        EXPECT_EQ(view.list()->geometry(), c.list);
        EXPECT_TRUE(window.rect().contains(view.list()->geometry()));
        for (int row = 0; row < c.options; ++row) {
            SCOPED_TRACE(row);
            if (row > 0) QTest::keyClick(view.head(), Qt::Key_Down);
            QWidget* shown = view.rows()[static_cast<std::size_t>(row)];
            // Mapped to the window because a row's own position is relative to its parent and
            // would not show how far the list has scrolled.
            const QRect inWindow(shown->mapTo(&window, QPoint(0, 0)), shown->size());
            EXPECT_TRUE(view.list()->geometry().contains(inWindow)) << "the highlighted row is in sight";
        }
        QTest::keyClick(view.head(), Qt::Key_Return);
        // The loop left the highlight on the last row, so Return has to pick that one, also where
        // the list is cut and had to scroll.
        EXPECT_EQ(view.head()->text().toStdString(), "Option " + std::to_string(c.options - 1));
        // Clears away the closed list before the view and its window are destroyed at the end of
        // the pass.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
