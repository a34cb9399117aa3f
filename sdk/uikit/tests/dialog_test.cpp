/*
 * Pins down the kit's dialogs: button identity, sizes, the button row, colours per theme, the
 * time-out, the download progress view and the sheet that lays a dialog over a window. Time-outs
 * run on a ManualQueue, so they fire when a test drains the queue or moves its clock, not after
 * real seconds. The queue is handed over by address or reference and has to outlive the dialogs
 * that use it. Painting tests select a theme, render the widget and compare chosen pixels.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <unordered_set>

#include "kit_test_support.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/uikit/dialog_sheet.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"

using namespace lumora::sdk;
using lumora::platform::ManualQueue;
using lumora::sdk::testing::render;
using Dialogs = lumora::sdk::testing::KitTest;
using namespace std::chrono_literals;

// Identity is made at construction and carried along by copying, so two models with the same text,
// action and type are still different buttons.
TEST(DialogButtonModel, EqualOnlyToItsCopies) {
    const DialogButtonModel a("OK", nullptr, DialogButtonType::primary);
    const DialogButtonModel b("OK", nullptr, DialogButtonType::primary);
    const DialogButtonModel copy = a;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a, copy);
    // Equal models must hash alike, or a copy could not be found in an unordered container that
    // holds the original.
    EXPECT_EQ(std::hash<DialogButtonModel>{}(a), std::hash<DialogButtonModel>{}(copy));
}

TEST_F(Dialogs, BasicDialogHasAMinimumSizeAndTheTimerDialogNone) {
    struct Case {
        double width, height;
        QSize basic;
    };
    // Each side is raised to the minimum of 484 by 284 on its own: 300 x 120 becomes 484 x 284,
    // while 600 x 400 stays. With a NaN width the minimum is taken and the height of 300 is kept.
    // Comparisons with NaN are false, so swapping the operands of such a clamp can let NaN
    // through.
    for (const Case& c : {Case{300, 120, QSize(484, 284)}, Case{600, 400, QSize(600, 400)},
                          Case{std::nan(""), 300, QSize(484, 300)}}) {
        BasicDialogView dialog(theme, "Title", std::nullopt, {"Line"}, {}, c.width, c.height);
        EXPECT_EQ(dialog.size(), c.basic);
    }
    ManualQueue queue;
    // Gets the same 300 x 120 that the basic dialog enlarges, and keeps it.
    SimpleTimerDialogView timer(theme, "", std::nullopt, {"Line"}, std::nullopt, std::nullopt, 300, 120,
                                std::nullopt, &queue);
    EXPECT_EQ(timer.size(), QSize(300, 120));
}

TEST_F(Dialogs, ButtonsRunTheirActionsInRowOrder) {
    // The button actions append to this by reference, so it is declared before the dialogs that
    // run them.
    std::vector<std::string> ran;
    ManualQueue queue;
    const DialogButtonModel confirm(
        "Confirm", [&] { ran.push_back("confirm"); }, DialogButtonType::primary);
    const DialogButtonModel cancel(
        "Cancel", [&] { ran.push_back("cancel"); }, DialogButtonType::secondary);
    // Confirm is passed before cancel, yet buttons() lists them from left to right with cancel
    // first. Code that indexes buttons() must go by the row, not by the argument order.
    SimpleTimerDialogView dialog(theme, "", std::nullopt, {}, confirm, cancel, 500, 200, std::nullopt,
                                 &queue);
    ASSERT_EQ(dialog.buttons().size(), 2u);
    EXPECT_LT(dialog.buttons()[0]->x(), dialog.buttons()[1]->x());
    EXPECT_EQ(dialog.buttons()[0]->text(), "Cancel");  // cancel on the left
    EXPECT_EQ(dialog.buttons()[0]->size(), QSize(136, 36));
    // Height 200 less a bottom margin of 40 and a button height of 36 puts the top edge at 124.
    EXPECT_EQ(dialog.buttons()[0]->y(), 200 - 40 - 36);
    // Clicked from right to left, so the recorded order proves that each button runs its own
    // action.
    dialog.buttons()[1]->click();
    dialog.buttons()[0]->click();
    EXPECT_EQ(ran, (std::vector<std::string>{"confirm", "cancel"}));

    SimpleTimerDialogView onlyConfirm(theme, "", std::nullopt, {}, confirm, std::nullopt, 500, 200,
                                      std::nullopt, &queue);
    // A missing cancel adds no entry, so confirm moves to index 0 here.
    EXPECT_EQ(onlyConfirm.buttons().size(), 1u);
    BasicDialogView empty(theme, "T", std::nullopt, {}, {}, 500, 300);
    EXPECT_TRUE(empty.buttons().empty());
}

TEST_F(Dialogs, TimeoutRunsCancelOnceAndNeverAfterHiding) {
    ManualQueue queue;
    int cancels = 0;
    const DialogButtonModel cancel(
        "Cancel", [&] { ++cancels; }, DialogButtonType::secondary);
    {
        SimpleTimerDialogView dialog(theme, "", std::nullopt, {}, std::nullopt, cancel, 400, 200, 5.0,
                                     &queue);
        dialog.show();
        // Showing the dialog posts the scheduling of the timer to the queue. Draining it arms the
        // timer before the clock moves, so 4999 ms ends one millisecond short of the 5.0 s.
        queue.runUntilIdle();
        queue.advance(4999ms);
        EXPECT_EQ(cancels, 0);
        queue.advance(1ms);
        EXPECT_EQ(cancels, 1);
        queue.advance(60s);
        EXPECT_EQ(cancels, 1);  // one shot
    }
    // Counts the second block from zero, since the cancel model and its counter are shared by all
    // three blocks.
    cancels = 0;
    {
        SimpleTimerDialogView dialog(theme, "", std::nullopt, {}, std::nullopt, cancel, 400, 200, 5.0,
                                     &queue);
        dialog.show();
        queue.runUntilIdle();
        queue.advance(2s);
        // Hidden with 3 s still to run. The 10 s that follow pass the old deadline, so a timer
        // that survived hiding would show up in the count.
        dialog.hide();
        queue.advance(10s);
        EXPECT_EQ(cancels, 0);
        dialog.show();  // each appearance starts a new timer
        // The full 5 s are needed again; the 2 s spent in the first appearance are not credited.
        queue.advance(5s);
        EXPECT_EQ(cancels, 1);
    }
    {
        // Removed before the timer is even scheduled, and destroyed with a time-out still due.
        auto dialog = std::make_unique<SimpleTimerDialogView>(
            theme, "", std::nullopt, std::vector<std::string>{}, std::nullopt, cancel, 400, 200, 1.0, &queue);
        dialog->show();
        // The queue lives on after the dialog, so work posted by show() must not touch the
        // destroyed widget when the clock advances.
        dialog.reset();
        queue.advance(5s);
        // Still the 1 left by the block before, so neither showing nor destroying this dialog
        // added a cancel.
        EXPECT_EQ(cancels, 1);
    }
}

TEST(DialogTimeout, WithoutTimeoutOrCancelNothingRuns) {
    ManualQueue queue;
    int runs = 0;
    // Two ways to have nothing to do: an action without a duration here, and a duration with a
    // null action below. Both objects appear, and neither may run or call anything.
    DialogTimeout none(queue, std::nullopt, [&] { ++runs; });
    none.appear();
    DialogTimeout noAction(queue, 1.0, nullptr);
    noAction.appear();
    queue.runUntilIdle();
    queue.advance(10s);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(none.isScheduled());
}

TEST_F(Dialogs, LookFieldsPerTheme) {
    // Built once, before any theme is chosen, so the loop also shows that lookFields() follows
    // later theme changes instead of keeping the colours of construction.
    BasicDialogView dialog(theme, "Title", std::nullopt, {"Message"}, {}, 484, 284);
    struct Case {
        ThemeKey key;
        Color background, text, title;
        double border;
    };
    // The key "otherTheme" is expected to give the same fields as the standard theme, which makes
    // those the fallback for an unknown key.
    const Case cases[] = {
        {ThemeKey::standardTheme, Color::white(), Color::black(), *Color::fromHex("#1452CC"), 0},
        {ThemeKey("otherTheme"), Color::white(), Color::black(), *Color::fromHex("#1452CC"), 0},
        {ThemeKey::velmorTheme, *Color::fromHex("#23272F"), *Color::fromHex("#EBEBEB"),
         *Color::fromHex("#EBEBEB"), 1},
        {ThemeKey::qorTheme, Color::clear(), Color::white(), Color::white(), 1},
    };
    for (const Case& c : cases) {
        theme.selectTheme(c.key);
        EXPECT_EQ(dialog.lookFields().dialogBackgroundColor, c.background) << c.key;
        EXPECT_EQ(dialog.lookFields().textForegroundColor, c.text) << c.key;
        EXPECT_EQ(dialog.lookFields().titleForegroundColor, c.title) << c.key;
        EXPECT_EQ(dialog.lookFields().borderWidth, c.border) << c.key;
    }
    theme.selectTheme(ThemeKey::velmorTheme);
    const QImage velmor = render(dialog);
    EXPECT_EQ(velmor.pixelColor(240, 150), QColor("#23272F"));  // dialog background
    EXPECT_EQ(velmor.pixelColor(20, 18), QColor("#1A1E25"));    // title bar
    EXPECT_EQ(velmor.pixelColor(240, 0), QColor("#333845"));    // border
    EXPECT_EQ(velmor.pixelColor(0, 0).alpha(), 0);              // rounded corner
    theme.selectTheme(ThemeKey::qorTheme);
    const QImage qor = render(dialog);
    // This corner is painted, where the rounded frame above leaves the same pixel with alpha 0.
    EXPECT_EQ(qor.pixelColor(0, 0), QColor("#5B5B5B"));  // square frame
    // The look's dialog background is clear: the page's ground is drawn under it, so nothing of the
    // page shows through the title and the text.
    EXPECT_EQ(qor.pixelColor(240, 150), toQColor(role(ColorAsset::appBackground)));
    EXPECT_EQ(qor.pixelColor(20, 18).alpha(), 255);  // title bar

    ManualQueue queue;
    SimpleTimerDialogView timer(theme, "", std::nullopt, {"Message"}, std::nullopt, std::nullopt, 400, 200,
                                std::nullopt, &queue);
    EXPECT_EQ(render(timer).pixelColor(200, 150), toQColor(role(ColorAsset::appBackground)));
}

TEST_F(Dialogs, DownloadProgressTextBarAndCancel) {
    // Stands for the owner's "is the view shown" flag. The view clears it on cancel, and the
    // observer below logs the change next to the action to make their order visible.
    lumora::sdk::Published<bool> shown(true);
    std::vector<std::string> order;
    auto connection = shown.observe([&](bool v) { order.push_back(v ? "shown" : "hidden"); });
    DownloadProgressView view(theme, shown, 0.5, [&] { order.push_back("cancel"); });
    EXPECT_EQ(view.size(), QSize(528, 278));
    // The text gives the starting progress at once, while the bar begins empty and takes a length
    // with the next setProgress().
    EXPECT_EQ(view.model().percentText(), "50.00 %");
    EXPECT_EQ(view.model().progressLength(), 0);  // first shown: empty bar
    view.setProgress(0.6);
    // 0.6 of the 400-point bar is 240. Setting the same value again below must leave that length
    // alone.
    EXPECT_EQ(view.model().progressLength(), 240);
    view.setProgress(0.6);
    EXPECT_EQ(view.model().progressLength(), 240);
    view.setProgress(1);
    EXPECT_EQ(view.model().percentText(), "100.00 %");
    EXPECT_EQ(view.model().progressLength(), 400);
    view.setProgress(0);
    EXPECT_EQ(view.model().percentText(), "0.00 %");

    theme.selectTheme(ThemeKey::velmorTheme);
    view.setProgress(0.25);
    QImage image = render(view);
    // The bar is centred: (528 - 400) / 2 = 64. At a progress of 0.25 it is filled for 100 points,
    // so an offset of 50 falls in the filled part and 150 in the track.
    const int barLeft = (528 - 400) / 2;
    EXPECT_EQ(image.pixelColor(barLeft + 50, 117), QColor(205, 172, 131));   // filled: the title colour
    EXPECT_EQ(image.pixelColor(barLeft + 150, 117), QColor(142, 142, 147));  // track
    EXPECT_EQ(image.pixelColor(0, 0), QColor(35, 39, 47));                   // square background corners show
    theme.selectTheme(ThemeKey::qorTheme);
    image = render(view);
    EXPECT_EQ(image.pixelColor(barLeft + 50, 117), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(264, 24), toQColor(role(ColorAsset::appBackground)))
        << "the clear title bar over the page's ground (between the words)";

    view.cancelButton()->click();
    // The action runs while the view still counts as shown, and the flag drops afterwards. There
    // is no "shown" entry because observe() does not report the value already present.
    EXPECT_EQ(order, (std::vector<std::string>{"cancel", "hidden"}));
    EXPECT_FALSE(shown.get());

    lumora::sdk::Published<bool> plain(true);
    DownloadProgressView withoutAction(theme, plain, 0, nullptr);
    // Cancel closes the view even with a null action.
    withoutAction.cancelButton()->click();
    EXPECT_FALSE(plain.get());
}

// A sheet over the window of the widget it is opened from, above children the window adds later (a page
// built anew); it goes with the window, its dialog with it.
TEST_F(Dialogs, AWindowSheetStaysOverItsWindowAndGoesWithIt) {
    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    auto* page = new QWidget(window.get());
    // Offset by 100 from the window's left edge, so a sheet laid over the page instead of the
    // window would fail the geometry check.
    page->setGeometry(100, 0, 700, 600);
    auto* sheet = new WindowSheet(*page, new BasicDialogView(theme, "Title", std::nullopt, {"Line"},
                                                             {DialogButtonModel("OK", nullptr, DialogButtonType::primary)},
                                                             484, 284));
    EXPECT_EQ(sheet->parentWidget(), window.get());
    EXPECT_EQ(sheet->geometry(), QRect(0, 0, 800, 600));
    // Centred in the window: (800 - 484) / 2 = 158 and (600 - 284) / 2 = 158.
    EXPECT_EQ(sheet->dialog()->geometry(), QRect(158, 158, 484, 284));
    auto* later = new QWidget(window.get());
    later->setGeometry(window->rect());
    later->show();
    // The point (10, 10) is outside both the page and the dialog but inside the newer widget,
    // which Qt would stack on top by default. Getting the sheet back means it raised itself.
    EXPECT_EQ(window->childAt(10, 10), sheet);

    // A QPointer turns null when its object is destroyed. The plain sheet pointer dangles after
    // window.reset() and must not be used from there on.
    const QPointer<DialogViewBase> dialog = sheet->dialog();
    window.reset();
    EXPECT_EQ(dialog, nullptr);
}
