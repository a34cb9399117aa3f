/*
 * Checks the layout editor's widgets by sending them mouse events and by reading the pixels they
 * paint. The fixture holds the stored settings, a manual queue, a recording bus and the theme;
 * widgets reach them through a page context, and a test runs the queue before it reads the
 * messages. Colour tests compare each look with its table and demand a minimum contrast where
 * marks must be seen. Tile tests replace the editor by recording handlers, while the editor tests
 * load the work layout and go through panning, preview, deletion and adding. Positions reach the
 * handlers in cells of 15 points, whereas offsets on the canvas stay in points.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <cstdlib>
#include <memory>

#include "layout/add_sub_view_icon_button.h"
#include "layout/basic_sub_window_view.h"
#include "layout/capsule_button_style.h"
#include "layout/center_cross_indicator_view.h"
#include "layout/custom_mode_view.h"
#include "layout/custom_sub_window_view.h"
#include "layout/layout_palette.h"
#include "layout/layout_shapes.h"
#include "layout/render_views.h"
#include "layout/temp_custom_sub_window_view.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/switch_button.h"
#include "lumora/uikit/theme_environment.h"
#include "model/layout_presets.h"
#include "pages/settings_look.h"
#include "veyra_fixture.h"

namespace lumora::veyra {
namespace {

using sdk::Color;
using sdk::composited;
using sdk::contrastRatio;
using sdk::ThemeKey;
using testing::Message;
using namespace std::chrono_literals;

// Mouse events as the window system sends them, at points of the widget.
void send(QWidget& widget, QEvent::Type type, QPointF at) {
    // On release the left button is the one that changed but is no longer held, so the set of held
    // buttons is empty.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}
// A press, two moves and a release along `by`, in screen points, as the widget moves under them.
void drag(QWidget& widget, QPointF from, QPointF by) {
    // The path is fixed in screen points before the press. A tile moves during the drag, so each
    // later point is mapped back to wherever the widget then is.
    const QPointF start = widget.mapToGlobal(from);
    const auto at = [&](QPointF global) { return widget.mapFromGlobal(global); };
    send(widget, QEvent::MouseButtonPress, from);
    send(widget, QEvent::MouseMove, at(start + by / 2));
    send(widget, QEvent::MouseMove, at(start + by));
    send(widget, QEvent::MouseButtonRelease, at(start + by));
}

// One application object for the whole run, gone before the program's own statics are.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    // Created here and not with the object itself, which is built during static initialisation;
    // widgets need the application to exist first.
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps referring to the count and the argument array, so both are members that
    // live as long as it does.
    int argc_ = 1;
    // 25 characters and the closing zero.
    char name_[26] = "veyra_layout_editor_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
// GoogleTest takes ownership of the environment and deletes it. The variable exists only so that
// the registration runs before main.
[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

class LayoutEditorWidgetTest : public ::testing::Test {
protected:
    // Widgets released with deleteLater wait for an event that no running loop delivers here.
    // Sending it now destroys them while the settings, queue and theme they may use still exist.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The context carries plain pointers to the fixture's members, so whatever is built from it
    // must be gone before they are.
    PageContext context() {
        PageContext page;
        page.settings = &settings;
        page.channel = &channel;
        page.mainQueue = queue;
        page.themeProvider = &theme;
        return page;
    }
    std::vector<Message> messages() {
        // Sending goes through the queue, so the bus is complete only after the waiting tasks have
        // run.
        queue->runUntilIdle();
        return bus->messages();
    }
    static void savePicture(QWidget& widget, const QString& name) {
        QImage image(widget.size(), QImage::Format_ARGB32);
        // A new QImage has undefined contents; without the fill, unpainted points would show
        // leftovers.
        image.fill(Qt::transparent);
        widget.render(&image);
        savePicture(image, name);
    }
    static void savePicture(const QImage& image, const QString& name) {
        // Pictures are written only when a folder is named in the environment, so a plain run
        // leaves no files.
        const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS");
        if (folder == nullptr) return;
        image.save(QDir(folder).filePath(name));
    }

    // Order matters: the members below are built from the store, the queue and the bus, so those
    // have to be initialised earlier and destroyed later.
    platform::MemoryUserDefaults defaults;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    GlassesSettings settings{defaults, queue};
    std::shared_ptr<testing::RecordingBus> bus = std::make_shared<testing::RecordingBus>();
    VeyraIPC channel{bus, queue};
    sdk::ThemeEnvironment theme{defaults};
};

TEST_F(LayoutEditorWidgetTest, PaletteChoosesVelmorThenQorThenTheRest) {
    using KeyFunction = Color (*)(std::string_view);
    // One palette function with its expected colour for Velmor, for Qor and for the remaining
    // looks.
    struct Row {
        const char* name;
        KeyFunction function;
        Color velmor, qor, other;
    };
    const auto rgb = [](int r, int g, int b, double a = 1) { return Color::rgb(r, g, b, a); };
    // Turns a level of 0 to 255 into the fraction that Color expects: 51 becomes 0.2.
    const auto grey = [](int level) { return Color::grey(level / 255.0, 1); };
    const Row rows[] = {
        {"canvas", layoutCanvasBackgroundColor, rgb(51, 56, 69, 0.2), rgb(255, 0, 0, 0.1), Color::white()},
        {"thumb", scrollbarThumbColor, rgb(167, 168, 172), grey(77), grey(77)},
        {"thumb pressed", scrollbarThumbPressedColor, grey(255), grey(77), grey(77)},
        {"track", scrollbarTrackColor, rgb(51, 56, 69), rgb(51, 56, 69), grey(204)},
        {"base fill", subWindowBaseFillColor, Color::clear(), Color::clear(), rgb(0, 108, 225, 0.2)},
        {"border", subWindowBorderColor, rgb(250, 222, 189), rgb(255, 0, 0), rgb(152, 202, 255)},
        {"fill", subWindowFillColor, rgb(205, 172, 131, 0.5), rgb(255, 0, 0, 0.1), rgb(0, 108, 225, 0.1)},
        {"tint", subWindowTintColor, rgb(255, 255, 255, 0.1), rgb(255, 0, 0, 0.3), rgb(255, 255, 255, 0.3)},
        {"accent", subWindowAccentColor, rgb(250, 222, 189), rgb(255, 0, 0), rgb(0, 108, 225)},
        {"label", subWindowLabelColor, rgb(255, 255, 255), rgb(255, 0, 0), rgb(0, 0, 0)},
        {"bar fill", ratioBarFillColor, rgb(35, 39, 47), rgb(255, 0, 0), rgb(222, 222, 222)},
        {"bar border", ratioBarBorderColor, rgb(51, 56, 69), rgb(255, 0, 0), rgb(129, 129, 129)},
        {"work border", workCanvasBorderColor, rgb(52, 56, 66), rgb(255, 0, 0, 0.1), rgb(220, 220, 220)},
        {"work guide", workGuideLineColor, rgb(167, 168, 172), rgb(255, 0, 0, 0.1), rgb(112, 112, 112)},
        {"capsule fill", capsuleButtonSelectedFillColor, rgb(205, 172, 131), rgb(255, 0, 0),
         rgb(0, 108, 225)},
        {"capsule selected", capsuleButtonSelectedTextColor, rgb(15, 15, 16), rgb(255, 0, 0), grey(255)},
        {"capsule text", capsuleButtonTextColor, rgb(235, 235, 235, 0.8), rgb(255, 0, 0), rgb(69, 69, 69)},
        {"capsule disabled", capsuleButtonDisabledTextColor, Color::grey(0.5, 0.8), Color::grey(0.5, 0.8),
         Color::grey(0.5, 0.8)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.function("velmorTheme"), row.velmor) << row.name;
        EXPECT_EQ(row.function("qorTheme"), row.qor) << row.name;
        EXPECT_EQ(row.function("standardTheme"), row.other) << row.name;
        EXPECT_EQ(row.function(""), row.other) << row.name;
        EXPECT_EQ(row.function("VelmorTheme"), row.other) << row.name;  // keys compare exactly
    }

    using EnvironmentFunction = Color (*)(const sdk::ThemeEnvironment&, bool);
    // The same for functions that read the theme object. Some also take an enabled flag; the
    // others are wrapped in lambdas that ignore it, so that all fit one pointer type.
    struct EnvironmentRow {
        const char* name;
        EnvironmentFunction function;
        bool enabled;
        Color velmor, qor, other;
    };
    const EnvironmentRow environmentRows[] = {
        {"outer cross", [](const sdk::ThemeEnvironment& t, bool) { return crossIndicatorOuterColor(t); },
         true, Color::grey(0, 0.3), Color::black(), Color::grey(0, 0.2)},
        {"inner cross", [](const sdk::ThemeEnvironment& t, bool) { return crossIndicatorInnerColor(t); },
         true, grey(255), Color::black(), rgb(255, 255, 255)},
        {"ring", [](const sdk::ThemeEnvironment& t, bool) { return addIconRingColor(t); }, true,
         rgb(10, 11, 14), Color::black(), grey(255)},
        {"disc", addIconFillColor, true, rgb(250, 222, 189), Color::black(), rgb(0, 108, 225)},
        {"disc disabled", addIconFillColor, false, rgb(64, 69, 82), Color::black(), grey(179)},
        {"plus", addIconPlusColor, true, rgb(10, 11, 14), Color::black(), grey(255)},
        {"plus disabled", addIconPlusColor, false, grey(0), Color::black(), grey(0)},
    };
    for (const auto& [key, column] :
         {std::pair{"velmorTheme", 0}, {"qorTheme", 1}, {"standardTheme", 2}, {"", 2}}) {
        // A store and theme of its own for each key, so that the selection leaves the fixture's
        // theme as it was.
        platform::MemoryUserDefaults store;
        sdk::ThemeEnvironment look(store);
        look.selectTheme(ThemeKey(key));
        for (const auto& row : environmentRows) {
            const Color expected = column == 0 ? row.velmor : column == 1 ? row.qor : row.other;
            EXPECT_EQ(row.function(look, row.enabled), expected) << row.name << " in " << key;
        }
    }
}

TEST_F(LayoutEditorWidgetTest, ShapesAndTheCentreMarker) {
    // Bars 4 thick in a box of 10 start at (10 - 4) / 2 = 3, in both directions.
    const auto bars = CrossShape{4}.bars(QRectF(0, 0, 10, 10));
    EXPECT_EQ(bars[0], QRectF(0, 3, 10, 4));
    EXPECT_EQ(bars[1], QRectF(3, 0, 4, 10));
    // The right edge slants from 60 at the top to 40 at the bottom, so two such shapes, one turned
    // round, can share the slash between them.
    EXPECT_EQ(SlashClipShape{}.points(QRectF(0, 0, 100, 50)),
              QPolygonF({QPointF(0, 0), QPointF(60, 0), QPointF(40, 50), QPointF(0, 50)}));
    // The short side alters the drawing only: with a long side of 16 the widget stays 18 by 18.
    for (const double shortSide : {16.0, 3.0}) {
        CenterCrossIndicatorView marker(theme, 16, shortSide);
        EXPECT_EQ(marker.size(), QSize(18, 18));
    }
}

TEST_F(LayoutEditorWidgetTest, CapsuleStyleShowsTheSelectionAndTheDisabledLabel) {
    theme.selectTheme(ThemeKey::standardTheme);
    const CapsuleButtonStyle selected(60, 32, true);
    // Disabled and selected together: the fill must stay, and the label must still be legible on
    // it.
    const auto disabled = selected.look({false, false, false}, theme);
    EXPECT_EQ(std::get<Color>(disabled.background), capsuleButtonSelectedFillColor("standardTheme"));
    // The table's half grey all but vanishes into the chosen blue: a text colour of the look, dimmed.
    ASSERT_TRUE(disabled.textColor);
    EXPECT_DOUBLE_EQ(disabled.textColor->alpha, 0.5);
    const auto plain = CapsuleButtonStyle(60, 32, false).look({true, true, false}, theme);
    // An empty variant means no background at all, so the bar behind the capsule shows through.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(plain.background));
    EXPECT_EQ(plain.textColor, capsuleButtonTextColor("standardTheme"));
    EXPECT_EQ(plain.width, 60);
    EXPECT_EQ(plain.height, 32);

    theme.selectTheme(ThemeKey::qorTheme);
    const auto qor = selected.look({false, true, false}, theme);
    EXPECT_EQ(std::get<Color>(qor.background), capsuleButtonSelectedFillColor("qorTheme"));  // the fill stays
}

TEST_F(LayoutEditorWidgetTest, AddIconsStandOutFromTheCanvasInEveryLook) {
    // The discs over the canvas and each plus over its disc: the table's colours where they read,
    // readable ones where they vanish (Qor's black); a disabled disc stays dim, yet there.
    for (const ThemeKey& key : {ThemeKey::velmorTheme, ThemeKey::qorTheme, ThemeKey::standardTheme}) {
        theme.selectTheme(key);
        const QColor canvas = layoutCanvasGround(theme);
        // Contrast is defined for opaque colours, so a translucent mark is first laid over its
        // ground.
        const auto over = [](const Color& mark, const QColor& ground) {
            return contrastRatio(composited(sdk::toQColor(mark), ground), ground);
        };
        const auto enabled = AddSubViewIconButtonStyle{}.look(theme, true);
        const auto disabled = AddSubViewIconButtonStyle{}.look(theme, false);
        EXPECT_EQ(enabled.ring, addIconRingColor(theme)) << key.key();
        EXPECT_GE(over(enabled.fill, canvas), 3.0) << key.key();
        // The plus lies on the disc and not on the canvas, so its ground is the disc as it looks
        // once painted over the canvas.
        EXPECT_GE(over(enabled.plus, composited(sdk::toQColor(enabled.fill), canvas)), 3.0) << key.key();
        // A disabled disc has a lower bar, 1.5 where an enabled one needs 3, because it should
        // look dim without disappearing.
        EXPECT_GE(over(disabled.fill, canvas), 1.5) << key.key();
        EXPECT_NE(enabled.fill, disabled.fill) << key.key();
    }
    theme.selectTheme(ThemeKey::standardTheme);
    // In the Standard look the table's own colours must come through unchanged, so a correction
    // for contrast may not touch them.
    EXPECT_EQ(AddSubViewIconButtonStyle{}.look(theme, true).fill, addIconFillColor(theme, true));
    EXPECT_EQ(AddSubViewIconButtonStyle{}.look(theme, false).fill, addIconFillColor(theme, false));
}

TEST_F(LayoutEditorWidgetTest, CapsuleLabelsReadOnTheirFillsInEveryLook) {
    // The table's colours where they read (Velmor, Standard); readable ones where the table draws a
    // label in the red of its own fill (Qor), the chosen one still unlike the others.
    struct Case {
        // A look to try, and whether its labels must be exactly the table's colours or merely
        // readable.
        ThemeKey key;
        bool tableColours;
    };
    for (const Case& c : {Case{ThemeKey::velmorTheme, true}, Case{ThemeKey::standardTheme, true},
                          Case{ThemeKey::qorTheme, false}}) {
        theme.selectTheme(c.key);
        const std::string key = theme.currentTheme().key();
        // Two grounds are needed: an unchosen label sits directly on the bar, a chosen one on the
        // selected fill as painted over that bar.
        const QColor bar = sdk::toQColor(ratioBarFillColor(key));
        const QColor fill = composited(sdk::toQColor(capsuleButtonSelectedFillColor(key)), bar);
        const auto chosen = CapsuleButtonStyle(60, 32, true).look({false, true, false}, theme);
        const auto other = CapsuleButtonStyle(60, 32, false).look({false, true, false}, theme);
        EXPECT_EQ(std::get<Color>(chosen.background), capsuleButtonSelectedFillColor(key)) << key;
        EXPECT_GE(contrastRatio(composited(sdk::toQColor(*chosen.textColor), fill), fill), 3.0) << key;
        EXPECT_GE(contrastRatio(composited(sdk::toQColor(*other.textColor), bar), bar), 3.0) << key;
        // Even where both colours are replaced for legibility, the chosen label has to stay
        // distinguishable from the rest.
        EXPECT_NE(chosen.textColor, other.textColor) << key;
        // A disabled label stays dim, yet there, on the bar and on a chosen fill.
        const auto off = CapsuleButtonStyle(60, 32, false).look({false, false, false}, theme);
        const auto chosenOff = CapsuleButtonStyle(60, 32, true).look({false, false, false}, theme);
        EXPECT_GE(contrastRatio(composited(sdk::toQColor(*off.textColor), bar), bar), 1.5) << key;
        EXPECT_GE(contrastRatio(composited(sdk::toQColor(*chosenOff.textColor), fill), fill), 1.5) << key;
        EXPECT_NE(off.textColor, other.textColor) << key;
        if (c.tableColours) {
            EXPECT_EQ(off.textColor, capsuleButtonDisabledTextColor(key)) << key;
            EXPECT_EQ(chosen.textColor, capsuleButtonSelectedTextColor(key)) << key;
            EXPECT_EQ(other.textColor, capsuleButtonTextColor(key)) << key;
        }
    }
}

// A tile on a 600 x 400 canvas, with handlers that record what it reports.
struct TileBench {
    // The handlers and bindings below capture the bench by address, so it has to outlive the tile
    // and must not be moved.
    QWidget canvas;
    bool selected = false;
    bool visible = true;
    int clicksAsked = 0;
    std::vector<std::pair<double, double>> moves;
    bool refuse = false;
    TileHandlers handlers() {
        TileHandlers h;
        // Whatever screen is asked about, only the left side is free, which lets a test tell an
        // enabled button from a disabled one.
        h.checkAvailableSides = [this](std::int64_t) {
            ++clicksAsked;
            return std::vector<AvailableSides>{AvailableSides::left};
        };
        // A result of true means that the place is taken and the drop is refused.
        h.checkOverlap = [this](std::optional<std::int64_t>, double, double, double, double) {
            return refuse;
        };
        // Only records the cells it is given; the tile has to keep its own offset.
        h.updatePosition = [this](std::int64_t, double x, double y) { moves.emplace_back(x, y); };
        return h;
    }
    // Reads and writes the bench's flag, so the test sees a change the tile makes and the tile
    // sees one the test makes.
    sdk::Binding<bool> selection() {
        return {[this] { return selected; }, [this](bool value) { selected = value; }};
    }
    sdk::Binding<bool> visibility() {
        return {[this] { return visible; }, [this](bool value) { visible = value; }};
    }
};

TEST_F(LayoutEditorWidgetTest, TileClicksDragsAndDrops) {
    TileBench bench;
    bench.canvas.resize(600, 400);
    // The canvas is the tile's parent, yet the tile is a local variable. It is declared after the
    // bench, so it is destroyed first and leaves its parent before the canvas deletes its
    // children.
    CustomSubWindowView tile(theme, nullptr, &channel, 2, 240, 135, false, bench.visibility(),
                             bench.selection(), {0, 0}, bench.handlers(), &bench.canvas);
    bench.canvas.show();
    const QPointF inside = tile.tileRect().center();

    drag(tile, inside, {9, 0});  // under 10 points: a click
    EXPECT_TRUE(bench.selected);
    EXPECT_EQ(bench.clicksAsked, 1);
    EXPECT_EQ(tile.availableSides(), std::vector<AvailableSides>{AvailableSides::left});
    EXPECT_TRUE(tile.addButton(AvailableSides::left)->isEnabled());
    // A side without room keeps its button in view but disabled.
    EXPECT_FALSE(tile.addButton(AvailableSides::right)->isEnabled());
    EXPECT_TRUE(tile.addButton(AvailableSides::right)->isVisibleTo(&bench.canvas));
    EXPECT_TRUE(bench.moves.empty());

    // With cells of 15 points, 37.5 / 15 = 2.5 goes to 3, and 7.4 / 15 is under one half, so the
    // row stays 0.
    drag(tile, inside, {37.5, -7.4});  // two cells right, no row: the drag also ends the selection
    EXPECT_FALSE(bench.selected);
    ASSERT_EQ(bench.moves.size(), 1u);
    EXPECT_DOUBLE_EQ(bench.moves[0].first, 3);  // 37.5 rounds away from zero to 45 points
    EXPECT_DOUBLE_EQ(bench.moves[0].second, 0);
    EXPECT_EQ(tile.lastValidOffset(), (CanvasOffset{45, 0}));

    bench.refuse = true;
    // Thirty points down would be two whole rows, but the overlap handler now refuses them, so
    // nothing is reported and the tile goes back.
    drag(tile, tile.tileRect().center(), {0, 30});
    EXPECT_EQ(tile.dragOffset(), (CanvasOffset{45, 0}));  // back where the last drop left it
    EXPECT_EQ(bench.moves.size(), 1u);

    const QPointF margin(2, 2);  // outside the tile: the canvas's
    send(tile, QEvent::MouseButtonPress, margin);
    send(tile, QEvent::MouseButtonRelease, margin);
    EXPECT_FALSE(bench.selected);
}

TEST_F(LayoutEditorWidgetTest, TheMainTileStaysAndItsSwitchPostsOneThenZero) {
    TileBench bench;
    bench.canvas.resize(600, 400);
    bench.selected = true;
    CustomSubWindowView tile(theme, nullptr, &channel, 1, 240, 150, true, bench.visibility(),
                             bench.selection(), {0, 0}, bench.handlers(), &bench.canvas);
    bench.canvas.show();
    const QRect before = tile.geometry();
    // For an ordinary tile this would be four columns and three rows. The main tile stays put, yet
    // it still reports a drop, at the unchanged cell (0, 0), and loses its selection.
    drag(tile, tile.tileRect().center(), {60, 45});
    EXPECT_EQ(tile.geometry(), before);
    EXPECT_FALSE(bench.selected);
    ASSERT_EQ(bench.moves.size(), 1u);
    EXPECT_EQ(bench.moves[0], (std::pair<double, double>{0, 0}));
    EXPECT_EQ(tile.deleteButton(), nullptr);

    // Checked first because the next lines use the pointer; only the main tile's switch is tried
    // in this test.
    ASSERT_NE(tile.visibilitySwitch(), nullptr);
    tile.visibilitySwitch()->click();
    EXPECT_FALSE(bench.visible);
    tile.visibilitySwitch()->click();
    EXPECT_TRUE(bench.visible);
    // Hiding the screen posts "1" for transparent and showing it posts "0". The pair is compared
    // as a whole, so order and number count too.
    EXPECT_EQ(messages(),
              (std::vector<Message>{{"SetDisplayTransparent", "1"}, {"SetDisplayTransparent", "0"}}));
}

// A tile's number and "Main Screen" caption stand out by 3:1 from the lightest part of the tile under
// them, the tile drawn over the window's ground as the window shows it (Qor's red on its red sheen).
TEST_F(LayoutEditorWidgetTest, TheTileLabelsReadOnTheTileInEveryLook) {
    for (const ThemeKey& key : {ThemeKey::standardTheme, ThemeKey::velmorTheme, ThemeKey::qorTheme}) {
        theme.selectTheme(key);
        TileBench bench;
        BasicSubWindowView tile(theme, 2, 240, 150, 5, false, true, false, bench.visibility(), nullptr);
        QImage image(tile.size(), QImage::Format_ARGB32);
        // The layout page paints no ground: its canvas lies on the window's.
        image.fill(composited(sdk::toQColor(layoutCanvasBackgroundColor(key.key())),
                              windowGroundColor(settingsLook(theme))));
        // DrawChildren without DrawWindowBackground keeps the widget from filling its own
        // background, so the ground painted above stays visible under the tile.
        tile.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The lightest ground: the tile's inside along a row clear of the labels and the switch.
        QColor lightest = Qt::black;
        for (int x = 10; x < 160; ++x) {
            const QColor pixel = image.pixelColor(x, 12);
            // Contrast with black grows with brightness, so the largest value marks the lightest
            // point; the search starts at black, the lowest.
            if (contrastRatio(pixel, Qt::black) > contrastRatio(lightest, Qt::black)) lightest = pixel;
        }
        // Looks for the strongest contrast in the box. Letters have soft edges that blend into the
        // ground, so only the best point tells the ink's real colour. The start of 1 is the
        // contrast of equal colours.
        const auto inkContrast = [&](const QRect& box) {
            double best = 1;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    best = std::max(best, contrastRatio(image.pixelColor(x, y), lightest));
            return best;
        };
        // Both boxes are centred on the 240-wide tile: 100 + 40 / 2 and 40 + 160 / 2 each give
        // 120.
        EXPECT_GE(inkContrast(QRect(100, 47, 40, 56)), 3.0) << key.key() << ": the number";
        EXPECT_GE(inkContrast(QRect(40, 96, 160, 16)), 3.0) << key.key() << ": the caption";
        savePicture(image, QString::fromStdString("tile-" + key.key() + ".png"));
    }
}

TEST_F(LayoutEditorWidgetTest, TheMainScreenCaptionSitsWhereTheTilesStackPutsIt) {
    // The caption is the stack's second layer: 60 points of space above a line of 16-point text,
    // centred on the tile as a whole, so the line's middle is 30 points below the tile's centre; on
    // the Infinity editor's 160 x 100 tile it stays inside the fill, clear of the bottom border.
    theme.selectTheme(ThemeKey::standardTheme);
    TileBench bench;
    bench.canvas.resize(600, 400);
    CustomSubWindowView custom(theme, nullptr, &channel, 1, 240, 150, true, bench.visibility(),
                               bench.selection(), {0, 0}, bench.handlers(), &bench.canvas);
    BasicSubWindowView basic(theme, 1, 160, 100, 5, false, true, false, bench.visibility(), nullptr,
                             &bench.canvas);
    struct Case {
        QWidget* tile;
        QRectF area;
    };
    // The custom tile has a margin round its picture, so its area comes from tileRect; the basic
    // one fills its widget from the origin.
    for (const Case& c : {Case{&custom, custom.tileRect()}, Case{&basic, QRectF(0, 0, 160, 100)}}) {
        QImage image(c.tile->size(), QImage::Format_ARGB32);
        image.fill(QColor(0, 255, 0));  // a probe no look uses
        c.tile->render(&image);
        // The caption's ink: the look's label colour (black) below the number, away from the switch.
        const int from = static_cast<int>(c.area.center().y()) + 12;
        int top = -1, bottom = -1;
        for (int y = from; y < static_cast<int>(c.area.bottom()); ++y) {
            // Six points are left out on either side, so that the tile's border cannot count as
            // ink.
            for (int x = static_cast<int>(c.area.left()) + 6; x < static_cast<int>(c.area.right()) - 6; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // All three components must be dark, so the green probe, with its green at 255, is
                // never taken for ink.
                if (pixel.red() < 90 && pixel.green() < 90 && pixel.blue() < 90) {
                    // The first inked row sets the top once and every later one moves the bottom;
                    // one dark point settles a row, hence the break.
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
            }
        }
        ASSERT_GE(top, 0) << "no caption drawn on the " << c.area.width() << "-wide tile";
        // Row y covers y to y + 1, so the middle of the ink is (top + bottom + 1) / 2. On the
        // 100-high tile, rows 75 to 84 would give 80, which is its centre 50 plus 30.
        EXPECT_NEAR((top + bottom + 1) / 2.0, c.area.center().y() + 30, 2.5)
            << "ink rows " << top << " to " << bottom;
        EXPECT_LT(bottom, c.area.bottom() - 5) << "the caption reaches the tile's border";
    }
}

TEST_F(LayoutEditorWidgetTest, TheTemporaryTileSizesByRatioAndSnapsBack) {
    QWidget canvas;
    canvas.resize(1200, 800);
    int ratioChanges = 0;
    std::optional<VirtualScreenRatios> lastRatio;
    bool refuse = false;
    std::vector<std::pair<double, double>> moves;
    TempTileHandlers handlers;
    // The handlers refer to the local variables above, which are declared before the tile and so
    // outlive it. The base passed back must be the 3 the tile is built with.
    handlers.changeRatio = [&](VirtualScreenRatios ratio, std::int64_t base) {
        ++ratioChanges;
        lastRatio = ratio;
        EXPECT_EQ(base, 3);
    };
    // Refuses only widths of 48 cells and more, so the 48:9 button alone is expected to be
    // disabled.
    handlers.canPlaceRectangle = [](std::int64_t, AvailableSides, std::int64_t w, std::int64_t) {
        return w < 48;
    };
    handlers.checkOverlap = [&](std::optional<std::int64_t> excluded, double, double, double, double) {
        // The temporary tile is not yet one of the placed screens, so there is no screen to leave
        // out of the overlap check.
        EXPECT_FALSE(excluded);
        return refuse;
    };
    handlers.updatePosition = [&](std::int64_t, double x, double y) { moves.emplace_back(x, y); };
    TempCustomSubWindowView temp(theme, 3, 240, 135, false, AvailableSides::bottom, {}, std::move(handlers),
                                 &canvas);
    temp.placeAt({600, 400});
    canvas.show();

    // The ratio is read from the size: 240 / 15 = 16 and 135 / 15 = 9.
    EXPECT_EQ(temp.ratio(), VirtualScreenRatios::w16h9);
    EXPECT_FALSE(temp.ratioButton(VirtualScreenRatios::w48h9)->isEnabled());
    EXPECT_TRUE(temp.ratioButton(VirtualScreenRatios::w32h9)->isEnabled());
    EXPECT_GT(temp.barRect().top(), temp.tileRect().bottom());  // below the window on the bottom side

    // A disabled button ignores click(), so it is enabled by hand to reach the change of size.
    temp.ratioButton(VirtualScreenRatios::w48h9)->setEnabled(true);
    temp.ratioButton(VirtualScreenRatios::w48h9)->click();
    // 48 cells of 15 points are 720, and the 9 rows stay 135.
    EXPECT_EQ(temp.tileWidth(), 720);
    EXPECT_EQ(temp.tileHeight(), 135);
    EXPECT_EQ(ratioChanges, 1);
    EXPECT_EQ(lastRatio, VirtualScreenRatios::w48h9);

    // 22 / 15 is about 1.47 and goes to 1; 8 / 15 is about 0.53 and also goes to 1. The grip 200
    // points right of the centre still lies within the half width of 360.
    drag(temp, temp.tileRect().center() + QPointF(200, 0), {22, 8});  // snapped to whole cells
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (std::pair<double, double>{1, 1}));
    refuse = true;
    drag(temp, temp.tileRect().center() + QPointF(200, 0), {100, 0});
    // The refused drop returns to the last accepted place, one cell right and one down, and not to
    // where the tile began.
    EXPECT_EQ(temp.dragOffset(), (CanvasOffset{15, 15}));
    EXPECT_EQ(moves.size(), 1u);
}

// The editor over the work layout, shown, so that it has loaded.
class CustomEditorTest : public LayoutEditorWidgetTest {
protected:
    void SetUp() override {
        // Stored before the editor exists, because the editor reads its layout when it is shown.
        settings.setString(GlassesKey::customerLayout1JsonString, std::string(workLayoutPreset));
        // The factory returns a plain pointer, and the unique pointer takes it over.
        editor.reset(makeCustomModeView(context(), 1, flags));
        editor->show();
    }
    // The editor goes first, as it works with the fixture's members through plain pointers; the
    // base class then delivers the deletions that are still waiting.
    void TearDown() override {
        editor.reset();
        LayoutEditorWidgetTest::TearDown();
    }

    // Shared with the editor, so a test can read the flags that the editor raises.
    std::shared_ptr<LayoutEditorFlags> flags = std::make_shared<LayoutEditorFlags>();
    std::unique_ptr<CustomModeView> editor;
};

TEST_F(CustomEditorTest, ShowsOneTilePerScreenAroundTheCanvasCentre) {
    ASSERT_EQ(editor->tileCount(), 3u);
    EXPECT_EQ(editor->size(), QSize(968, 484));
    EXPECT_EQ(editor->tile(0)->screenIndex(), 1);
    // In points: 255 is 17 cells to the left, and 7.5 is half a cell up.
    EXPECT_EQ(editor->tile(1)->dragOffset(), (CanvasOffset{-255, -7.5}));
    // Across, (968 - 1995) / 2 = -513.5, which lands on the whole point -514.
    EXPECT_EQ(editor->canvas()->geometry(), QRect(-514, -223, 1995, 870));  // centre on centre
}

TEST_F(CustomEditorTest, PanningByCanvasAndThumb) {
    QWidget& canvas = *editor->canvas();
    // Asks for 600 points, more than there are: the pan stops at (1995 - 968) / 2 = 513.5, and the
    // thumb moves the opposite way.
    drag(canvas, {300, 300}, {600, 0});
    EXPECT_DOUBLE_EQ(editor->pan().panOffset().width, 513.5);
    EXPECT_DOUBLE_EQ(editor->pan().horizontalThumb(), -419.5);
    EXPECT_EQ(editor->canvas()->x(), 0);  // the canvas's left edge at the window's
}

TEST_F(CustomEditorTest, PreviewThenTimeOutSendsOnlyThePreview) {
    editor->previewButton()->click();
    ASSERT_NE(editor->applyDialog(), nullptr);
    // Runs what the dialog has queued before time moves on, so that its countdown is under way
    // when the five seconds pass.
    queue->runUntilIdle();
    queue->advance(5s);
    EXPECT_EQ(editor->applyDialog(), nullptr);
    const auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "SetPreview");
    // Running out of time counts as a refusal: the stored layout is still the one from SetUp.
    EXPECT_EQ(settings.stringValue(GlassesKey::customerLayout1JsonString), std::string(workLayoutPreset));
}

TEST_F(CustomEditorTest, PreviewThenConfirmAppliesThroughTheDialog) {
    editor->previewButton()->click();
    ASSERT_NE(editor->applyDialog(), nullptr);
    ASSERT_EQ(editor->applyDialog()->buttons().size(), 2u);
    // Buttons are found by their text, so their order in the dialog does not matter.
    for (auto* button : editor->applyDialog()->buttons()) {
        if (button->text() == "Confirm") button->click();
    }
    const auto sent = messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].first, "SetLayout");
    // What is applied must be what was previewed, to the letter, and the same text must end up in
    // the settings.
    EXPECT_EQ(sent[1].second, sent[0].second);
    EXPECT_EQ(settings.stringValue(GlassesKey::customerLayout1JsonString), sent[1].second);
}

// The Standard look's dialog is white without a border on the white canvas: where a look draws the
// dialog no border, an outline shows its edge all round. The pictures of the editor with it open, drawn
// over the window's ground as the window shows it, are kept for review.
TEST_F(CustomEditorTest, ADialogWithoutABorderStandsOutFromTheCanvas) {
    for (const ThemeKey& key : {ThemeKey::standardTheme, ThemeKey::velmorTheme, ThemeKey::qorTheme}) {
        theme.selectTheme(key);
        editor->previewButton()->click();
        const sdk::SimpleTimerDialogView* dialog = editor->applyDialog();
        ASSERT_NE(dialog, nullptr);
        QImage image(editor->size(), QImage::Format_ARGB32);
        image.fill(windowGroundColor(settingsLook(theme)));
        // Children only, without the window background, so the ground filled in above remains
        // visible as it is in the real window.
        editor->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        savePicture(image, QString::fromStdString("custom-editor-dialog-" + key.key() + ".png"));
        // Dismisses the dialog through its own button, asking the editor for it afresh, so that
        // the next look can open another.
        const auto close = [&] {
            for (auto* button : editor->applyDialog()->buttons()) {
                if (button->text() == "Cancel") button->click();
            }
        };
        // A look that draws a border already has a visible edge. The dialog must still be closed
        // before going on, since the next round starts with a new preview.
        if (dialog->lookFields().borderWidth > 0) {
            close();
            continue;
        }
        // Four rows below the top edge, in the middle of the width, stands for the dialog's own
        // fill.
        const QColor inside = image.pixelColor(dialog->geometry().center().x(), dialog->y() + 4);
        // The line just outside the straight edges, clear of the rounded corners.
        const QRect edge = dialog->geometry().adjusted(-1, -1, 1, 1);
        // Leaves out the rounded corners and two points more, where the line curves away from the
        // rectangle.
        const int corner = static_cast<int>(dialog->lookFields().cornerRadius) + 2;
        // Counts every weak point on all four sides, so a gap anywhere in the outline fails, not
        // just a missing side.
        int faint = 0;
        for (int x = edge.left() + corner; x <= edge.right() - corner; ++x) {
            for (const int y : {edge.top(), edge.bottom()}) {
                faint += contrastRatio(image.pixelColor(x, y), inside) < 1.5 ? 1 : 0;
            }
        }
        for (int y = edge.top() + corner; y <= edge.bottom() - corner; ++y) {
            for (const int x : {edge.left(), edge.right()}) {
                faint += contrastRatio(image.pixelColor(x, y), inside) < 1.5 ? 1 : 0;
            }
        }
        EXPECT_EQ(faint, 0) << key.key() << ": points of the dialog's edge that do not stand out from it";
        close();
        ASSERT_EQ(editor->applyDialog(), nullptr);
    }
}

TEST_F(CustomEditorTest, DeleteKeepsTheOtherTilesAndRenumbersThem) {
    // Remembered before the deletion, to show afterwards that the widget was kept and not rebuilt.
    CustomSubWindowView* third = editor->tile(2);
    // This call counts from zero, like tile(): 1 selects the second tile, which shows screen 2.
    // Its delete button appears only with the selection.
    editor->model().setSelected(1, true);
    ASSERT_TRUE(editor->tile(1)->deleteButton()->isVisibleTo(editor.get()));
    static_cast<QAbstractButton*>(editor->tile(1)->deleteButton())->click();
    // Delivers pending deletions, so that a removed tile is really gone before the remaining ones
    // are examined.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(editor->tileCount(), 2u);
    EXPECT_EQ(editor->tile(1), third);  // the same tile, with its new number
    EXPECT_EQ(third->screenIndex(), 2);
    EXPECT_TRUE(flags->confirmForLeaving.get());
    // Removing a tile changes only the model and raises the flag to confirm leaving; the settings
    // are read back after Apply.
    editor->applyButton()->click();
    const auto stored = decodeLayout(settings.stringValue(GlassesKey::customerLayout1JsonString));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2u);
}

TEST_F(CustomEditorTest, AddingFromATileShowsTheTemporaryTileAndCommits) {
    auto* main = editor->tile(0);
    // Press and release at the same point make a click, which selects the tile and brings up its
    // add buttons.
    send(*main, QEvent::MouseButtonPress, main->tileRect().center());
    send(*main, QEvent::MouseButtonRelease, main->tileRect().center());
    ASSERT_TRUE(main->isClicked());
    // Left and right hold the work layout's screens; top and bottom are free.
    EXPECT_FALSE(main->addButton(AvailableSides::left)->isEnabled());
    EXPECT_EQ(main->addButton(AvailableSides::left)->toolTip(), "No room for another screen on this side.");
    ASSERT_TRUE(main->addButton(AvailableSides::top)->isEnabled());
    EXPECT_TRUE(main->addButton(AvailableSides::top)->toolTip().isEmpty());
    main->addButton(AvailableSides::top)->click();
    ASSERT_NE(editor->tempTile(), nullptr);
    EXPECT_EQ(editor->tempTile()->baseScreenIndex(), 1);
    // Commits the proposal: the temporary tile disappears and a regular one takes the next free
    // number, 4.
    editor->tempTile()->addButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor->tempTile(), nullptr);
    ASSERT_EQ(editor->tileCount(), 4u);
    EXPECT_EQ(editor->tile(3)->screenIndex(), 4);
}

TEST_F(CustomEditorTest, TheTemporaryTileFollowsItsBaseAndSaysWhyItCannotBeAdded) {
    CustomLayoutModel& model = editor->model();
    model.addNewWindow(AvailableSides::top, 16, 9, 3);  // above the right-hand screen
    ASSERT_NE(editor->tempTile(), nullptr);
    TempCustomSubWindowView* temp = editor->tempTile();
    EXPECT_TRUE(temp->addButton()->isEnabled());
    EXPECT_TRUE(temp->addButton()->toolTip().isEmpty());

    // Screen 2 goes, 3 becomes 2: the ratio bar asks about, and changes, the proposal of screen 2.
    model.removeSelf(2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The same widget must survive the renumbering; only its base screen changes, from 3 to 2.
    ASSERT_EQ(editor->tempTile(), temp);
    EXPECT_EQ(temp->baseScreenIndex(), 2);
    temp->ratioButton(VirtualScreenRatios::w21h9)->click();
    // The new ratio must reach the model's proposal through the new number: 21 cells wide for
    // 21:9.
    EXPECT_EQ(model.toBeAddedVirtualScreen()->Width, 21);

    // 32 rows above row 23 start above the grid: "Add" is disabled and says why.
    model.changeRatio(VirtualScreenRatios::w16h32, 2);
    EXPECT_FALSE(temp->addButton()->isEnabled());
    EXPECT_EQ(temp->addButton()->toolTip(), "The new screen does not fit inside the canvas.");
    // Back to a ratio that fits: the button recovers, and the reason must not linger in its
    // tooltip.
    model.changeRatio(VirtualScreenRatios::w16h9, 2);
    EXPECT_TRUE(temp->addButton()->isEnabled());
    EXPECT_TRUE(temp->addButton()->toolTip().isEmpty());
}

TEST_F(CustomEditorTest, TheCentreMarkerAndTheThumbsStandOutFromTheCanvasInEveryLook) {
    // Each drawn over the canvas's own colour: the pixel at its middle against that colour, and the
    // table's colour where it reads (Qor draws the marker black and the thumb dark grey).
    CenterCrossIndicatorView marker(theme, 16, 16);
    for (const ThemeKey& key : {ThemeKey::velmorTheme, ThemeKey::qorTheme, ThemeKey::standardTheme}) {
        theme.selectTheme(key);
        const QColor canvas = layoutCanvasGround(theme);
        // Each mark is paired with the colour its table names for the look in force.
        const std::pair<QWidget*, QColor> marks[] = {
            {&marker, sdk::toQColor(crossIndicatorInnerColor(theme))},
            {editor->horizontalScrollbar(), sdk::toQColor(scrollbarThumbColor(key.key()))},
            {editor->verticalScrollbar(), sdk::toQColor(scrollbarThumbColor(key.key()))},
        };
        for (const auto& [view, table] : marks) {
            QImage image(view->size(), QImage::Format_ARGB32);
            image.fill(canvas);
            view->render(&image);
            const QColor drawn = image.pixelColor(view->width() / 2, view->height() / 2);
            EXPECT_GE(contrastRatio(drawn, canvas), 3.0) << key.key();
            // The exact table colour is demanded only where it reaches 3:1 by itself; elsewhere
            // the contrast check above is all that binds.
            if (contrastRatio(composited(table, canvas), canvas) >= 3.0) {
                // QColor equality also compares how a colour is stored, so the blended one is
                // brought to plain RGB before it meets a pixel.
                EXPECT_EQ(drawn, composited(table, canvas).toRgb()) << key.key();
            }
        }
    }
}

TEST_F(LayoutEditorWidgetTest, RendersTheEditorInEveryLook) {
    const auto view = findRenderView("custom-editor");
    ASSERT_TRUE(view);
    for (const ThemeKey& key : {ThemeKey::velmorTheme, ThemeKey::qorTheme, ThemeKey::standardTheme}) {
        theme.selectTheme(key);
        // The factory gives up ownership. The widget lives for one round only, so each look is
        // drawn by an editor built under it.
        std::unique_ptr<QWidget> widget(view->make(context()));
        widget->show();
        EXPECT_EQ(widget->width(), 968);
        // No layout was stored in this test, and the editor still shows three tiles. The cast
        // relies on this view's factory making a CustomModeView.
        EXPECT_EQ(static_cast<CustomModeView*>(widget.get())->tileCount(), 3u);
        savePicture(*widget, QString::fromStdString("custom-editor-" + key.key() + ".png"));
    }
}

}  // namespace
}  // namespace lumora::veyra
