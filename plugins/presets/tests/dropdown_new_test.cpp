/*
 * Checks the dropdown both as a bare model and as a widget. The fixture owns four published values
 * that the model works on: the options, the open flag, the setting and its title. A test can
 * therefore change them from outside and read back what a pick has written. Model tests call
 * tapHead and tapRow directly, while view tests click the widgets and check head text and list
 * position.
 */
#include "pages/dropdown_new.h"

#include <gtest/gtest.h>

#include <QTest>

#include "pages_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::sdk::Binding;
using lumora::sdk::Published;

namespace {

// A card's dropdown state: the options, the open flag and the setting's two records.
class DropdownNewTest : public PageTest {
protected:
    // The fixture outlives the test body, so these values are still there when the models and
    // views built on them are destroyed.
    Published<std::vector<DropdownNewOption>> options;
    Published<bool> open{false};
    Published<SettingValue> setting;
    Published<TitleSetting> title;

    // Option i has the title "Option i" and the value 100 + i, so row 1 carries 101. The rows
    // argument caps how many rows the list shows before it scrolls.
    std::unique_ptr<DropdownNewModel> model(std::size_t count, DropdownDirection direction, double rows = 5) {
        std::vector<DropdownNewOption> list;
        for (std::size_t i = 0; i < count; ++i) {
            list.emplace_back("Option " + std::to_string(i), 100.0 + static_cast<double>(i));
        }
        options.set(list);
        return std::make_unique<DropdownNewModel>(DropdownNewView::kWidth, DropdownNewView::kHeight,
                                                  DropdownNewView::kPlaceholder, options, open, false,
                                                  direction, rows, setting, title);
    }
};

}  // namespace

TEST_F(DropdownNewTest, ListGeometryBelowAndAbove) {
    // A row is 32 high. Six options are capped at five rows, 5 x 32 = 160, and scroll; two need 64
    // and do not. Tops count from the top of the head: below it 32 + 4 = 36, above it -(160 + 4) =
    // -164 or -(64 + 4) = -68. An empty list has height 0 and keeps its place.
    const struct {
        std::size_t count;
        DropdownDirection direction;
        double height, top;
        bool scrolls;
    } cases[] = {{6, DropdownDirection::drop_down, 160, 36, true},
                 {6, DropdownDirection::drop_up, 160, -164, true},
                 {2, DropdownDirection::drop_down, 64, 36, false},
                 {2, DropdownDirection::drop_up, 64, -68, false},
                 {0, DropdownDirection::drop_down, 0, 36, false}};
    for (const auto& c : cases) {
        const auto m = model(c.count, c.direction);
        const auto g = m->listGeometry();
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.top, c.top);
        EXPECT_EQ(g.width, 314);
        EXPECT_EQ(g.scrolls(), c.scrolls);
    }
}

TEST_F(DropdownNewTest, APickStoresValueAndTitleClosesAndIsReported) {
    auto m = model(3, DropdownDirection::drop_down);
    // The fields start with distinct values, so the checks can tell those that a pick moves (7 and
    // "Old" become the last ones) from those it must carry over unchanged, such as maxValue and
    // tempTitle.
    setting.set(
        SettingValue{.maxValue = 9, .curValue = 7, .lastValue = 1, .isVisible = true, .vcpCode = 0x72});
    title.set(TitleSetting{"Old", "Older", "Temp"});
    std::vector<std::size_t> picks;
    auto connection = m->picked.connect([&](const std::size_t& i) { picks.push_back(i); });
    m->tapHead();
    EXPECT_TRUE(open.get());
    m->tapRow(1);
    EXPECT_FALSE(open.get());
    EXPECT_EQ(picks, (std::vector<std::size_t>{1}));
    EXPECT_EQ(setting.get().curValue, 101);
    EXPECT_EQ(setting.get().lastValue, 7);
    EXPECT_EQ(setting.get().maxValue, 9);
    EXPECT_EQ(setting.get().vcpCode, 0x72u);
    EXPECT_EQ(title.get().curTitle, "Option 1");
    EXPECT_EQ(title.get().lastTitle, "Old");
    EXPECT_EQ(title.get().tempTitle, "Temp");
    EXPECT_EQ(m->selectedOption()->title(), "Option 1");
    // Picking it again rewrites the last records and keeps one option selected.
    m->tapRow(1);
    // The second pick copies the current 101 over the 7, so the value from before the first pick
    // is gone.
    EXPECT_EQ(setting.get().lastValue, 101);
    EXPECT_EQ(title.get().lastTitle, "Option 1");
    EXPECT_EQ(std::count_if(options.get().begin(), options.get().end(),
                            [](const auto& o) { return o.isSelected(); }),
              1);
    // A change of the records by anyone else is not a pick.
    setting.set(SettingValue{.curValue = 5});
    title.set(TitleSetting{"Loaded", "", ""});
    EXPECT_EQ(picks.size(), 2u);
    // The head follows the title record even when no option has that title.
    EXPECT_EQ(m->headText(), "Loaded");
}

// The head shows the setting's title, never the placeholder; a list closed from outside opens on the
// next press of the head.
TEST_F(DropdownNewTest, HeadTextAndPressAfterAnOutsideClose) {
    DropdownNewView view(theme, model(6, DropdownDirection::drop_down), nullptr);
    EXPECT_EQ(view.head()->text(), "");
    title.set(TitleSetting{"2.2", "", ""});
    EXPECT_EQ(view.head()->text(), "2.2");
    QTest::mouseClick(view.head(), Qt::LeftButton);
    EXPECT_TRUE(open.get());
    // If the view kept its own idea of being open, the next click would close the list and the
    // last check would fail.
    open.set(false);
    QTest::mouseClick(view.head(), Qt::LeftButton);
    EXPECT_TRUE(open.get());
}

TEST_F(DropdownNewTest, OpenListLiesFourPointsFromTheHeadInEveryLook) {
    for (const auto direction : {DropdownDirection::drop_down, DropdownDirection::drop_up}) {
        for (const auto* look : kLooks) {
            selectLook(*look);
            QWidget page;
            page.resize(400, 480);
            // The page is the Qt parent and deletes the view at the end of the pass.
            auto* view = new DropdownNewView(theme, model(6, direction), nullptr, &page);
            // At 200 the list fits on either side of the head: upwards it starts at 200 - 4 - 160
            // = 36, downwards it ends at 236 + 160 = 396 of 480.
            view->move(40, 200);
            title.set(TitleSetting{"Option 0", "", ""});
            page.show();
            QTest::mouseClick(view->head(), Qt::LeftButton);
            ASSERT_NE(view->list(), nullptr);
            const QRect list = view->list()->geometry();
            EXPECT_EQ(list.height(), 160);
            EXPECT_EQ(list.width(), 314);
            if (direction == DropdownDirection::drop_down) {
                EXPECT_EQ(list.top(), 200 + 32 + 4);
            } else {
                // QRect::bottom() is top + height - 1, so a list from 36 has its bottom at 195 and
                // one is added to reach 196.
                EXPECT_EQ(list.bottom() + 1, 200 - 4);
            }
            // Six row widgets exist although five fit, so the rows to be scrolled to are built as
            // well.
            EXPECT_EQ(view->rows().size(), 6u);
            saveArtifact(page.grab().toImage(),
                         std::string("dropdown-") + lookName(*look) +
                             (direction == DropdownDirection::drop_up ? "-up" : "-down"));
            // This pick also resets the open flag that the passes share; left true, it would make
            // the next pass start with an open list.
            QTest::mouseClick(view->rows()[2], Qt::LeftButton);
            EXPECT_FALSE(open.get());
            EXPECT_EQ(title.get().curTitle, "Option 2");
        }
    }
}
