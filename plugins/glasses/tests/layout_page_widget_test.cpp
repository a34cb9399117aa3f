/*
 * Drives the screen layout page as real Qt widgets and checks what a user would meet: the buttons'
 * colours and icons in each look, the pushed cursor, the editor that belongs to a stored mode, and
 * the alerts. The page tests share a fixture of in-memory settings, a recording bus and a queue
 * run by hand: a click or a stored value goes in, and the stored mode, the posted messages or a
 * rendered picture is checked. Work put on the queue happens only when a test runs it, so
 * runUntilIdle or advance has to stand before a check on such work. The end by SIGTERM is tested
 * on a child process, as a quit would reach the test program's own event loops. Environment
 * variables name that child program, the packaged resources and the folder for saved pictures.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "layout/custom_mode_view.h"
#include "layout/layout_mode_button.h"
#include "layout/layout_mode_button_style.h"
#include "layout/pointing_hand_hover.h"
#include "layout/screen_layout_setting_view.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/dialog_sheet.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "pages/settings_look.h"
#include "veyra_fixture.h"

namespace lumora::veyra {
namespace {

using sdk::Color;
using sdk::composited;
using sdk::contrastRatio;
using sdk::Gradient;
using sdk::ThemeKey;

// Builds the style by itself, without a page or a window, and compares the look it computes with a
// table of one row per theme key and selected state.
TEST(LayoutModeButtonStyleTest, ColourSetAndCornersFollowTheThemeKey) {
    struct Case {
        // Held by value, so that a row can also carry a key built from a free string, as the last
        // one does.
        ThemeKey key;
        bool selected;
        // One colour stands for a plain fill; the standard theme's rows have two, and their order
        // counts in the comparison.
        Gradient fill;
        Color title;
        Color outline;
        double radius;
    };
    const Case cases[] = {
        {ThemeKey::velmorTheme, false, Gradient{{Color::rgb(250, 222, 189, 0.3)}}, Color::rgb(235, 235, 235),
         Color::rgb(205, 172, 131), 8},
        {ThemeKey::velmorTheme, true, Gradient{{Color::rgb(205, 172, 131)}}, Color::rgb(15, 15, 16),
         Color::rgb(250, 222, 189), 8},
        {ThemeKey::standardTheme, false, Gradient{{Color::rgb(0, 101, 255), Color::rgb(20, 82, 204)}},
         Color::white(), Color::clear(), 8},
        {ThemeKey::standardTheme, true, Gradient{{Color::rgb(152, 202, 255), Color::rgb(141, 191, 244)}},
         Color::black(), Color::clear(), 8},
        {ThemeKey::qorTheme, false, Gradient{{Color::black().withOpacity(0.3)}}, Color::white(),
         Color::rgb(102, 102, 102), 0},
        {ThemeKey::qorTheme, true, Gradient{{Color::rgb(77, 8, 12, 0.3)}}, Color::white(),
         Color::rgb(153, 16, 25), 0},
        // A key of no known look draws the Qor colours, with rounded corners.
        {ThemeKey("someOtherTheme"), false, Gradient{{Color::black().withOpacity(0.3)}}, Color::white(),
         Color::rgb(102, 102, 102), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.key() + (c.selected ? " selected" : ""));
        // The two icons differ only in name, which is enough to tell at the end of the loop which
        // of them the style picked.
        const LayoutModeButtonStyle style({"normal", nullptr}, {"selected", nullptr}, c.selected);
        const sdk::ButtonLook look = style.look(c.key);
        EXPECT_EQ(look.width, 110);
        EXPECT_EQ(look.height, 104);
        EXPECT_EQ(look.fontSize, 14);
        // Has to stop the test when it fails: std::get on the next line throws if the variant
        // holds something other than a Gradient.
        ASSERT_TRUE(std::holds_alternative<Gradient>(look.background));
        EXPECT_EQ(std::get<Gradient>(look.background), c.fill);
        EXPECT_EQ(look.textColor, c.title);
        EXPECT_EQ(look.outline, c.outline);
        EXPECT_EQ(look.cornerRadius, c.radius);
        EXPECT_EQ(style.icon().name, c.selected ? "selected" : "normal");
    }
}

// Counts what is on the stack instead of changing the application's cursor.
class CountingCursorStack : public CursorStack {
public:
    // Keeps the shape of the last push only; a pop does not bring an earlier shape back, so
    // lastShape is worth reading right after an enter.
    void push(const QCursor& cursor) override {
        ++depth;
        lastShape = cursor.shape();
    }
    // Has no lower bound on purpose of counting: one pop too many shows as a depth below the one
    // the test began with, where a real stack might hide it.
    void pop() override { --depth; }

    int depth = 0;
    Qt::CursorShape lastShape = Qt::ArrowCursor;
};

// Delivers the event synchronously through the application, event filters included, so its effect
// can be checked on the next line without an event loop.
void sendEvent(QWidget& view, QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(&view, &event);
}

TEST(PointingHandHoverTest, EnterPushesTheHandAndLeaveRestoresTheStack) {
    CountingCursorStack stack;
    // Starting at 1 makes a surplus pop visible as 0. The stack is also declared before the view,
    // so it is destroyed after it and is still there if the view's end pops a cursor.
    stack.depth = 1;  // another component's cursor
    QWidget view;
    new PointingHandHover(&view, stack);

    sendEvent(view, QEvent::Enter);
    EXPECT_EQ(stack.depth, 2);
    EXPECT_EQ(stack.lastShape, Qt::PointingHandCursor);
    sendEvent(view, QEvent::Enter);  // a repeated enter shows one hand
    EXPECT_EQ(stack.depth, 2);
    sendEvent(view, QEvent::Leave);
    EXPECT_EQ(stack.depth, 1);
}

// The depth runs 1, 1 after the lone leave, 2 after the enter, 1 after its leave, and stays 1
// after the second leave: a leave pops only what an earlier enter of the same view pushed.
TEST(PointingHandHoverTest, ALoneLeavePopsNothing) {
    CountingCursorStack stack;
    stack.depth = 1;
    QWidget view;
    new PointingHandHover(&view, stack);

    sendEvent(view, QEvent::Leave);
    EXPECT_EQ(stack.depth, 1);
    sendEvent(view, QEvent::Enter);
    sendEvent(view, QEvent::Leave);
    sendEvent(view, QEvent::Leave);
    EXPECT_EQ(stack.depth, 1);
}

// Two views share one stack here, so the hover has to remember for its own view whether it pushed;
// asking the stack whether something is on it would let the first view pop the second one's hand.
TEST(PointingHandHoverTest, OnlyTheViewThatPushedPopsAndADestroyedViewRestores) {
    CountingCursorStack stack;
    QWidget first;
    auto second = std::make_unique<QWidget>();
    // The test keeps no pointer to the hover: it is tied to the view it is given, which is why
    // destroying the view below is enough to restore the stack.
    new PointingHandHover(&first, stack);
    new PointingHandHover(second.get(), stack);

    sendEvent(*second, QEvent::Enter);
    sendEvent(first, QEvent::Leave);  // the other view's cursor stays
    EXPECT_EQ(stack.depth, 1);
    second.reset();  // destroyed while hovered
    EXPECT_EQ(stack.depth, 0);
}

TEST(PointingHandHoverTest, TheApplicationStackIsAsBeforeAfterEnterAndLeave) {
    // The override cursor belongs to the whole process. One left behind by an earlier test would
    // make the checks below meaningless, so the test stops here in that case.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QWidget view;
    // Without a stack argument the hover works on the application's own override cursors, which
    // the other tests avoid touching.
    new PointingHandHover(&view);
    sendEvent(view, QEvent::Enter);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    sendEvent(view, QEvent::Leave);
    sendEvent(view, QEvent::Leave);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The page over in-memory settings, a recording channel and a manual queue, with alerts answered
// from a script.
class ScreenLayoutSettingViewTest : public ::testing::Test {
protected:
    // Objects given to deleteLater wait for an event loop that most of these tests never enter.
    // Sending the deferred deletes here destroys them while the fixture's settings, channel and
    // theme still exist, as members are destroyed only after TearDown.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The context holds plain pointers to the fixture's members, so a page built from it must not
    // outlive the test.
    PageContext pageContext() {
        PageContext context;
        context.settings = &settings;
        context.channel = &channel;
        context.mainQueue = queue;
        context.themeProvider = &theme;
        return context;
    }
    // Builds a page without a parent, owned by the caller. Its alert callback records the message
    // and returns the scripted answer at once, so no modal loop starts and a click returns with
    // the choice already made. The callback reads `answer` when the alert comes, so a test may set
    // it after building the page.
    std::unique_ptr<ScreenLayoutSettingView> makePage(sdk::BundlePtr bundle = nullptr) {
        PageContext context = pageContext();
        context.bundle = std::move(bundle);
        return std::make_unique<ScreenLayoutSettingView>(context, [this](const PageAlert& alert) {
            alerts.push_back(alert.message);
            return answer;
        });
    }
    // Collects every selected button instead of stopping at the first, so a test comparing with a
    // one-element list also proves that no second button is lit. The result follows the order of
    // layoutModeButtons.
    static std::vector<LayoutMode> selectedButtons(const ScreenLayoutSettingView& page) {
        std::vector<LayoutMode> selected;
        for (const auto& button : layoutModeButtons()) {
            if (page.modeButton(button.mode)->buttonStyle().selected) {
                selected.push_back(button.mode);
            }
        }
        return selected;
    }
    // Sends a real press and release to the button, so the path from the widget's click to the
    // controller is tested too, not just the controller's method.
    static void click(ScreenLayoutSettingView& page, LayoutMode mode) {
        QTest::mouseClick(page.modeButton(mode), Qt::LeftButton);
    }

    // The order of these members matters: settings and theme refer to defaults, and settings and
    // channel are built with the queue and the bus above them. Members are initialised in this
    // order and destroyed in the reverse one.
    platform::MemoryUserDefaults defaults;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    GlassesSettings settings{defaults, queue};
    std::shared_ptr<testing::RecordingBus> bus = std::make_shared<testing::RecordingBus>();
    VeyraIPC channel{bus, queue};
    sdk::ThemeEnvironment theme{defaults};
    std::vector<std::string> alerts;
    // Index into the alert's buttons: for "Confirm Leaving" 0 is "Cancel" and 1 is "Leave".
    int answer = 0;
};

TEST_F(ScreenLayoutSettingViewTest, NothingStoredShowsWorkingModeSelectedWithTheWorkEditor) {
    auto page = makePage();
    EXPECT_EQ(page->size(), QSize(1040, 788));
    EXPECT_EQ(selectedButtons(*page), std::vector<LayoutMode>{LayoutMode::workMode});
    EXPECT_EQ(page->editorMode(), LayoutMode::workMode);
    // The editor has to sit inside the slot, not merely exist, or it would not be placed with the
    // page; the slot's 968 leaves 72 of the page's 1040 in width.
    EXPECT_EQ(page->editor()->parentWidget(), page->editorSlot());
    EXPECT_EQ(page->editorSlot()->width(), 968);
    EXPECT_EQ(page->description()->text().toStdString(), layoutModeDescription(LayoutMode::workMode));
}

// Clone mode can be stored but has no button of its own, so an empty selection is the right result
// here, and the description is the text that names the mode.
TEST_F(ScreenLayoutSettingViewTest, StoredCloneModeShowsItsTextAndNoSelectedButton) {
    settings.setInt(GlassesKey::selectedLayoutMode, 1);
    auto page = makePage();
    EXPECT_EQ(page->description()->text(), "Clone Mode Setting");
    EXPECT_TRUE(selectedButtons(*page).empty());
    EXPECT_EQ(page->editorMode(), LayoutMode::cloneMode);
}

TEST_F(ScreenLayoutSettingViewTest, ClickingGamingModeStoresThreeAndShowsTheGameEditor) {
    // With the glasses on, a press only stores the mode. With them off it would also post a
    // SetLayout message and switch them on, and the check for an empty bus at the end would fail.
    settings.setBool(GlassesKey::veyraIsEnable, true);
    auto page = makePage();
    page->show();
    // Kept for its address alone: after the click the old editor may be gone, so the pointer is
    // compared but not used.
    QWidget* workEditor = page->editor();
    click(*page, LayoutMode::gameMode);
    EXPECT_EQ(settings.intValue(GlassesKey::selectedLayoutMode), 3);
    EXPECT_EQ(page->editorMode(), LayoutMode::gameMode);
    EXPECT_NE(page->editor(), workEditor);
    // A child counts as visible only when its parents are shown too, which is why this test shows
    // the page first. It catches a new editor that was created but never shown.
    EXPECT_TRUE(page->editor()->isVisible());
    EXPECT_EQ(selectedButtons(*page), std::vector<LayoutMode>{LayoutMode::gameMode});
    EXPECT_TRUE(bus->messages().empty());
}

TEST_F(ScreenLayoutSettingViewTest, CustomModesGetTheCustomEditorOverThePageFlags) {
    settings.setBool(GlassesKey::veyraIsEnable, true);
    auto page = makePage();
    for (const auto mode : {LayoutMode::customMode1, LayoutMode::customMode2}) {
        click(*page, mode);
        auto* editor = dynamic_cast<CustomModeView*>(page->editor());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->model().mode(), mode == LayoutMode::customMode1 ? 1 : 2);
        // Compares addresses, not values: the editor must write to the very flags the controller
        // reads, or unapplied changes would raise no "Confirm Leaving".
        EXPECT_EQ(&editor->model().flags(), page->controller().flags().get());
    }
}

TEST_F(ScreenLayoutSettingViewTest, CancelledLeaveKeepsTheEditorAndAStoredModeFromElsewhereIsFollowed) {
    settings.setBool(GlassesKey::veyraIsEnable, true);
    auto page = makePage();
    QWidget* workEditor = page->editor();
    // This flag is what makes the next press ask; without it the click would change the mode
    // silently and no alert would be recorded.
    page->controller().flags()->confirmForLeaving.set(true);
    answer = 0;  // "Cancel"
    click(*page, LayoutMode::unlimitedMode);
    EXPECT_EQ(alerts, std::vector<std::string>{"Confirm Leaving"});
    // The same object, not just an editor of the same mode: a rebuilt one would have lost the
    // changes that "Cancel" is meant to keep.
    EXPECT_EQ(page->editor(), workEditor);
    EXPECT_EQ(page->editorMode(), LayoutMode::workMode);

    // Another writer of the key (the plug-in's extend on detach, another page).
    settings.setLayoutMode(LayoutMode::extendMode);
    queue->runUntilIdle();
    EXPECT_EQ(page->editorMode(), LayoutMode::extendMode);
    EXPECT_EQ(selectedButtons(*page), std::vector<LayoutMode>{LayoutMode::extendMode});
}

// The sheets over the window, in the order they were opened.
std::vector<sdk::WindowSheet*> sheetsOver(QWidget& window) {
    std::vector<sdk::WindowSheet*> sheets;
    // Looks at direct children only. A sheet that was closed but waits for its deferred delete is
    // still a child and is still counted.
    for (QObject* child : window.children()) {
        if (auto* sheet = dynamic_cast<sdk::WindowSheet*>(child)) sheets.push_back(sheet);
    }
    return sheets;
}

// The page with the alerts it shows by itself, inside a window that builds it anew.
TEST_F(ScreenLayoutSettingViewTest, ItsAlertsOutliveAPageBuiltAnewAndGoWithTheWindow) {
    const PageContext context = pageContext();
    auto window = std::make_unique<QWidget>();
    // The empty callback makes the page show its alerts itself, unlike the pages from makePage.
    // The window is the parent and destroys the page unless the test does so first.
    auto* page = new ScreenLayoutSettingView(context, {}, window.get());
    window->show();
    // Runs inside the next alert's loop: with the box on screen, `act` is given it.
    const auto whileOpen = [](std::function<void(QMessageBox&)> act) {
        // Must be scheduled before the click that opens the alert, because that click does not
        // return while the box is open; the timer then fires inside the box's own loop.
        QTimer::singleShot(0, [act = std::move(act)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda, not the test, so the test checks afterwards
            // that `rebuilt` was really set.
            ASSERT_NE(box, nullptr) << "no alert open";
            act(*box);
        });
    };
    // Presses the button whose text matches exactly. If none does, nothing is pressed and the box
    // stays open.
    const auto press = [](QMessageBox& box, const char* title) {
        for (auto* button : box.buttons()) {
            if (button->text() == title) button->click();
        }
    };

    // "Confirm Leaving": the window builds its page anew while the alert is open; "Leave" still
    // reaches the controller, and the new page follows the stored mode.
    settings.setBool(GlassesKey::veyraFirstLaunch, false);
    // Keeps "Leave" from posting a layout, so that the bus is still empty when the end of the test
    // looks for messages of the welcome.
    settings.setBool(GlassesKey::veyraIsEnable, true);
    page->controller().flags()->confirmForLeaving.set(true);
    ScreenLayoutSettingView* rebuilt = nullptr;
    whileOpen([&](QMessageBox& box) {
        // Destroys the page while its own click is still being handled further up the stack. From
        // here on `page` dangles, and the rest of the test uses `rebuilt` only.
        delete page;
        rebuilt = new ScreenLayoutSettingView(context, {}, window.get());
        rebuilt->show();
        press(box, "Leave");
    });
    // Returns only after the box has been answered, so everything in the lambda above has happened
    // before the next line.
    QTest::mouseClick(page->modeButton(LayoutMode::unlimitedMode), Qt::LeftButton);
    ASSERT_NE(rebuilt, nullptr);
    queue->runUntilIdle();
    EXPECT_EQ(settings.layoutMode(), LayoutMode::unlimitedMode);
    EXPECT_EQ(rebuilt->editorMode(), LayoutMode::unlimitedMode);

    // The welcome is a sheet over the window, no window of its own; a page built anew while it is open
    // asks nothing more. It goes unanswered with its window: the welcome is still due, and nothing of
    // the answer (adjustment mode, the IPD window) follows.
    settings.setBool(GlassesKey::veyraFirstLaunch, true);
    // Called by hand because this page was already shown while the first launch was stored as
    // done. It only queues the prompt; the run of the queue opens the sheet.
    rebuilt->controller().pageShown();
    queue->runUntilIdle();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(sheetsOver(*window).size(), 1u);
    // The sheet is a child of the window and not of the page, so it survives this delete and the
    // count below stays at 1.
    delete rebuilt;
    rebuilt = new ScreenLayoutSettingView(context, {}, window.get());
    rebuilt->show();
    queue->runUntilIdle();
    EXPECT_EQ(sheetsOver(*window).size(), 1u);
    // Takes the open sheet and the rebuilt page along, so `rebuilt` must not be used after this
    // line.
    window.reset();
    queue->runUntilIdle();
    EXPECT_TRUE(settings.boolValue(GlassesKey::veyraFirstLaunch));
    // Well past the two seconds that lie between an answer and the IPD window, so work wrongly
    // left on the queue would have run by now.
    queue->advance(std::chrono::seconds(3));
    EXPECT_TRUE(bus->messages().empty());
}

// The welcome in the page's window: over all of it, the kit's dialog in its middle and the page under
// it out of reach, following the window's size; "OK" takes it away and ends the first launch. Its
// pictures in each look, painted over the probes, are kept for review.
TEST_F(ScreenLayoutSettingViewTest, TheWelcomeIsASheetThatHoldsTheWindowUntilOK) {
    const PageContext context = pageContext();
    for (const auto& key : {ThemeKey::standardTheme, ThemeKey::velmorTheme, ThemeKey::qorTheme}) {
        SCOPED_TRACE(key.key());
        theme.selectTheme(key);
        // The fixture lives through all three looks, so the message posted by the previous look's
        // "OK" has to go before this one's is counted.
        bus->clear();
        // The previous turn's "OK" stored false, and without this line the second look would show
        // no welcome.
        settings.setBool(GlassesKey::veyraFirstLaunch, true);
        QWidget window;
        // The window counts as shown and is laid out, but nothing appears on the desktop.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        // Just large enough for the page at (200, 40): 200 + 1040 = 1240 and 40 + 788 = 828.
        window.resize(1240, 828);
        auto* page = new ScreenLayoutSettingView(context, {}, &window);
        page->move(200, 40);  // beside a sidebar, as in the application
        window.show();
        queue->runUntilIdle();

        const auto sheets = sheetsOver(window);
        ASSERT_EQ(sheets.size(), 1u);
        sdk::WindowSheet& sheet = *sheets[0];
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.geometry(), window.rect());
        auto* dialog = dynamic_cast<sdk::BasicDialogView*>(sheet.dialog());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->dialogTitle(), "Welcome to Kavo Veyra K7");
        ASSERT_EQ(dialog->buttons().size(), 1u);
        EXPECT_EQ(dialog->buttons()[0]->text(), "OK");
        // The dialog may be nested, so its position is mapped to the window before the centres are
        // compared.
        const auto centreIn = [&window](QWidget& widget) {
            return QRect(widget.mapTo(&window, QPoint()), widget.size()).center();
        };
        EXPECT_EQ(centreIn(*dialog), window.rect().center());
        // A point inside the button's 110 by 104 area, near its corner. childAt gives the topmost
        // widget there, and it has to be the sheet itself, so the point must also lie clear of the
        // dialog.
        const QPoint onGaming = page->modeButton(LayoutMode::gameMode)->mapTo(&window, QPoint(10, 10));
        EXPECT_EQ(window.childAt(onGaming), &sheet) << "the page under the sheet takes a click";

        // The window's own ground under the page, as the application's window paints one.
        const sdk::ProbedPicture picture =
            sdk::probedPicture(window.size(), QRegion(window.rect()), [&](QImage& image) {
                window.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            });
        // Records the failure without leaving the test, so the picture that shows the fault is
        // still saved below.
        if (picture.seeThrough) {
            ADD_FAILURE() << "see-through at " << picture.seeThrough->x() << "," << picture.seeThrough->y();
        }
        if (const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS")) {
            QDir().mkpath(folder);
            picture.image.save(QDir(folder).filePath(QString::fromStdString("welcome-sheet-" + key.key() + ".png")));
        }

        // The centre has to move with the window: QRect::center rounds down, so it goes from (619,
        // 413) at 1240 by 828 to (699, 449) at 1400 by 900.
        window.resize(1400, 900);
        EXPECT_EQ(sheet.geometry(), window.rect());
        EXPECT_EQ(centreIn(*dialog), window.rect().center());

        dialog->buttons()[0]->click();
        // Read before the deferred deletes are sent two steps below; after that the `sheet`
        // reference and `dialog` are no longer valid.
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_FALSE(settings.boolValue(GlassesKey::veyraFirstLaunch));
        EXPECT_EQ(bus->messages(), (std::vector<testing::Message>{{"IPDAdjustMode", "1"}}));
        // Closing hides the sheet at once but leaves the object to a deferred delete, which needs
        // this push as no event loop runs here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(sheetsOver(window).empty());
    }
}

// The page's alerts in a program of its own, ended by SIGTERM as the application is while the alert
// is open: the quit closes the alert as no answer and goes on.
struct QuitWhileAlertOpen {
    // The option passed to the program; without its two dashes it also names the test.
    const char* mode;
    // Text the program prints after "Alert: ", which tells the test that the alert is on screen.
    const char* alert;
    // "1" for the welcome, which is still due when nobody answered it; "0" for the leaving case,
    // where the program stores the first launch as done from the start.
    const char* firstLaunch;  // as stored at the end
};

class AlertQuitTest : public ::testing::TestWithParam<QuitWhileAlertOpen> {};

TEST_P(AlertQuitTest, ASigtermWhileTheAlertIsOpenEndsTheProgramAndAnswersNothing) {
    const char* program = std::getenv("VEYRA_LAYOUT_PAGE_PROGRAM");
    ASSERT_NE(program, nullptr) << "run through ctest";
    constexpr int kGenerousMs = 60000;  // a guard only: each wait ends at the line it waits for
    QProcess child;
    // Error output joins the normal output, so the failure messages below show it as well.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, {GetParam().mode});
    ASSERT_TRUE(child.waitForStarted(kGenerousMs));
    QByteArray output;
    // Gathers output until the text appears, the child stops or a wait runs out. It searches all
    // that was gathered, because a line may arrive in pieces. The text can match before the rest
    // of its line has come, so the output is read once more after the child's end.
    const auto readUntil = [&](const QByteArray& line) {
        while (!output.contains(line) && child.state() == QProcess::Running) {
            if (!child.waitForReadyRead(kGenerousMs)) break;
            output += child.readAll();
        }
        output += child.readAll();
        return output.contains(line);
    };
    // The signal must not be sent before the alert is open, or the test would cover an ordinary
    // quit instead.
    ASSERT_TRUE(readUntil(QByteArray("Alert: ") + GetParam().alert)) << output.toStdString();
    child.terminate();  // SIGTERM
    readUntil("IPDAdjustMode posts");
    // Once the program has said that it is still running there is no point in waiting for its end,
    // so the time allowed drops from 60 seconds to 0.
    const bool ended = child.waitForFinished(output.contains("Still running") ? 0 : kGenerousMs);
    output += child.readAll();
    if (!ended) {
        child.kill();
        child.waitForFinished(kGenerousMs);
    }
    EXPECT_TRUE(ended) << output.toStdString();
    EXPECT_FALSE(output.contains("Still running after the quit")) << output.toStdString();
    // A process killed by the signal itself would be reported as CrashExit, so this shows that the
    // program caught SIGTERM and left through main.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(output.contains(QByteArray("veyraFirstLaunch ") + GetParam().firstLaunch))
        << output.toStdString();
    EXPECT_TRUE(output.contains("IPDAdjustMode posts 0")) << output.toStdString();
    // The page did not leave its Working Mode.
    EXPECT_TRUE(output.contains("selectedLayoutMode 2")) << output.toStdString();
}

// The name generator skips the first two characters, turning "--welcome" into "welcome", because a
// test name may not contain dashes.
INSTANTIATE_TEST_SUITE_P(Alerts, AlertQuitTest,
                         ::testing::Values(QuitWhileAlertOpen{"--welcome", "Welcome to Kavo Veyra K7", "1"},
                                           QuitWhileAlertOpen{"--leaving", "Confirm Leaving", "0"}),
                         [](const auto& row) { return std::string(row.param.mode + 2); });

TEST_F(ScreenLayoutSettingViewTest, SecondaryTextsReadOnTheWindowInEveryLook) {
    auto page = makePage();
    QLabel* subtitle = nullptr;
    for (auto* label : page->findChildren<QLabel*>()) {
        if (label->text().startsWith("Edit and arrange")) subtitle = label;
    }
    ASSERT_NE(subtitle, nullptr);
    for (const auto& key : {ThemeKey::velmorTheme, ThemeKey::qorTheme, ThemeKey::standardTheme}) {
        // The page was built before the switch, so the labels have to take on the new look's
        // colours while they live.
        theme.selectTheme(key);
        // The page's background may be translucent; laying it over black gives one opaque colour
        // to measure against.
        const QColor ground = composited(pageBackgroundColor(settingsLook(theme)), Qt::black);
        const QColor table = sdk::toQColor(theme.themedColor(sdk::ColorAsset::textSecondaryColor));
        // Decides how strict the test is. Where the theme's own secondary colour reaches 3.0 on
        // this ground, the label must use exactly that colour; where it does not, any colour that
        // reaches 3.0 will do.
        const bool tableReads = contrastRatio(composited(table, ground), ground) >= 3.0;
        for (QLabel* label : {subtitle, page->description()}) {
            const QColor drawn = label->palette().color(QPalette::WindowText);
            EXPECT_GE(contrastRatio(composited(drawn, ground), ground), 3.0)
                << theme.currentTheme().key() << ": " << label->text().left(20).toStdString();
            if (tableReads) {
                EXPECT_EQ(drawn, table) << theme.currentTheme().key();
            }
        }
    }
}

TEST_F(ScreenLayoutSettingViewTest, ButtonIconsComeFromTheLooksFolder) {
    struct Case {
        ThemeKey key;
        const char* folder;
    };
    // An unknown key takes its images from the "kavo" folder, although the button style gives such
    // a key the Qor colours.
    const Case cases[] = {{ThemeKey::velmorTheme, "velmor"},
                          {ThemeKey::qorTheme, "qor"},
                          {ThemeKey::standardTheme, "kavo"},
                          {ThemeKey("someOtherTheme"), "kavo"}};
    auto page = makePage();
    for (const Case& c : cases) {
        EXPECT_STREQ(layoutImageFolder(c.key), c.folder);
    }
    // Switched after the page was built, so the icon names below also prove that living buttons
    // follow the theme.
    theme.selectTheme(ThemeKey::qorTheme);
    const auto& work = page->modeButton(LayoutMode::workMode)->buttonStyle();
    EXPECT_EQ(work.icon().name, "qor/screen_layout_work_mode_button_selected");
    // The Extend button is expected to use a picture that bears the unlimited mode's name.
    EXPECT_EQ(page->modeButton(LayoutMode::extendMode)->buttonStyle().icon().name,
              "qor/screen_layout_unlimited_mode_button_normal");
}

TEST_F(ScreenLayoutSettingViewTest, HoveringAModeButtonLeavesTheCursorStackAsItWas) {
    auto page = makePage();
    LayoutModeButton* button = page->modeButton(LayoutMode::gameMode);
    sendEvent(*button, QEvent::Enter);
    EXPECT_TRUE(button->hover().isShowingCursor());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    sendEvent(*button, QEvent::Leave);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The page goes away while the pointer is over a button.
    sendEvent(*button, QEvent::Enter);
    // No leave event is sent here, so the hand has to be taken off by the button's destruction;
    // otherwise it would stay on the application's stack for the tests that follow.
    page.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Over the build's packaged bundle, where the icons are drawn at build time.
// A desktop that offers neither virtual screens nor capture: the page says so beside its title, in
// words of its own, and Preview and Apply stay whole inside the page's frame in every look and editor,
// as the picture shows them.
TEST_F(ScreenLayoutSettingViewTest, TheSessionNoteLeavesPreviewAndApplyWholeInEveryLook) {
    // These capabilities belong to the process and not to the fixture, so the old ones are kept
    // here and put back at the end.
    const platform::DesktopCapabilities before = platform::desktopCapabilities();
    platform::DesktopCapabilities limited = before;
    limited.addsVirtualDisplays = false;
    // Carries a variable name and brackets so that the check on the page's note can tell whether a
    // reason slipped into it; the reasons belong to the longer text alone.
    limited.whyNoVirtualDisplays = "no simulated screen set is named (LUMORA_SIM_SCREENS)";
    limited.capturesDisplays = false;
    limited.whyNoCapture = "the portal is missing";
    platform::setDesktopCapabilities(limited);
    EXPECT_EQ(sessionNote(limited), "Not shown in this session: virtual screens and the desktop's picture.");
    EXPECT_EQ(sessionNoteReasons(limited),
              "Not shown in this session: virtual screens, as no simulated screen set is named "
              "(LUMORA_SIM_SCREENS); the desktop's picture, as the portal is missing.");
    const char* resources = std::getenv("LUMORA_VEYRA_RESOURCES");
    // Without the variable the page is built with no bundle, as makePage does by default, and the
    // layout is still checked.
    const sdk::BundlePtr bundle = resources ? sdk::Bundle::open(resources) : nullptr;
    for (const auto& key : {ThemeKey::standardTheme, ThemeKey::velmorTheme, ThemeKey::qorTheme}) {
        theme.selectTheme(key);
        for (const LayoutMode mode : {LayoutMode::workMode, LayoutMode::gameMode, LayoutMode::unlimitedMode,
                                      LayoutMode::customMode1}) {
            SCOPED_TRACE(key.key() + " mode " + std::to_string(static_cast<int>(mode)));
            // Written straight to the store before the page exists, so the page opens in this mode
            // with no click and no alert.
            defaults.setInt("selectedLayoutMode", static_cast<std::int64_t>(mode));
            auto page = makePage(bundle);
            page->setAttribute(Qt::WA_DontShowOnScreen);
            page->show();
            // Lets posted layout work finish before positions are read.
            QApplication::processEvents();
            ASSERT_NE(page->sessionLimits(), nullptr);
            const QString note = page->sessionLimits()->text();
            EXPECT_FALSE(note.contains("LUMORA_") || note.contains("((") || note.contains("(")) << note.toStdString();
            const QRect noteRect(page->sessionLimits()->mapTo(page.get(), QPoint(0, 0)),
                                 page->sessionLimits()->size());
            EXPECT_TRUE(page->rect().contains(noteRect));
            EXPECT_LE(noteRect.bottom(), page->subtitle()->mapTo(page.get(), QPoint(0, 0)).y())
                << "beside the title, above the subtitle";
            QImage image(page->size(), QImage::Format_ARGB32);
            const QColor ground = windowGroundColor(settingsLook(theme));
            // A new QImage has undefined pixels. Both pictures start from this same ground, so a
            // difference between them comes from the button and not from leftover memory.
            image.fill(ground);
            page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            int found = 0;
            for (auto* button : page->findChildren<QAbstractButton*>()) {
                // Buttons that are hidden have no place in the picture and would spoil the count
                // of two.
                if (!button->isVisible() || (button->text() != "Preview" && button->text() != "Apply")) continue;
                ++found;
                const QRect frame(button->mapTo(page.get(), QPoint(0, 0)), button->size());
                EXPECT_TRUE(page->rect().contains(frame)) << button->text().toStdString();
                EXPECT_FALSE(frame.intersects(noteRect));
                // Its frame is drawn whole: the page's picture with the button and without it differ
                // along its top and its bottom edge.
                button->hide();
                QImage without(page->size(), QImage::Format_ARGB32);
                without.fill(ground);
                page->render(&without, QPoint(), QRegion(), QWidget::DrawChildren);
                button->show();
                // A row counts as drawn when more than a third of its pixels changed: with a
                // button 90 wide, 31 are enough and 30 are not. This leaves room for rounded
                // corners but not for a button that is mostly covered.
                const auto edgeDrawn = [&](int y) {
                    int differing = 0;
                    for (int x = frame.left(); x <= frame.right(); ++x) {
                        if (image.pixel(x, y) != without.pixel(x, y)) ++differing;
                    }
                    return differing > frame.width() / 3;
                };
                // An outlined button draws its frame in one of its outer rows, inside rounded corners.
                bool top = false, bottom = false;
                // Looks at four rows inwards from each edge. A frame with top 700 and height 32
                // has its bottom at 731, so rows 700 to 703 and 731 to 728 are tried.
                for (int row = 0; row < 4; ++row) {
                    top = top || edgeDrawn(frame.top() + row);
                    bottom = bottom || edgeDrawn(frame.bottom() - row);
                }
                EXPECT_TRUE(top && bottom) << button->text().toStdString() << " is covered or cut";
            }
            // Without this count the test would pass on a page where neither button was found.
            EXPECT_EQ(found, 2) << "Preview and Apply";
        }
    }
    platform::setDesktopCapabilities(before);
}

TEST_F(ScreenLayoutSettingViewTest, PicturesOfThePageInEachLook) {
    const char* resources = std::getenv("LUMORA_VEYRA_RESOURCES");
    // Here the packaged resources are required, unlike in the test before, because the icons have
    // to load from them.
    ASSERT_NE(resources, nullptr);
    const sdk::BundlePtr bundle = sdk::Bundle::open(resources);
    ASSERT_NE(bundle, nullptr);
    for (const auto& key : {ThemeKey::standardTheme, ThemeKey::velmorTheme, ThemeKey::qorTheme}) {
        theme.selectTheme(key);
        auto page = makePage(bundle);
        EXPECT_FALSE(sdk::loadKitImage(page->modeButton(LayoutMode::gameMode)->buttonStyle().icon()).isNull())
            << key.key();
        page->setAttribute(Qt::WA_DontShowOnScreen);
        page->show();
        // Over the window's canvas, as the page is seen.
        QImage image(page->size(), QImage::Format_ARGB32);
        image.fill(sdk::toQColor(theme.themedColor(sdk::ColorAsset::appBackground)));
        page->render(&image);
        EXPECT_EQ(image.size(), QSize(1040, 788));
        // The selected Working Mode tile: the look's selected fill at its centre's top edge.
        const QPoint tile = page->modeButton(LayoutMode::workMode)->mapTo(page.get(), QPoint(55, 2));
        const sdk::Color fill =
            std::get<sdk::Gradient>(
                page->modeButton(LayoutMode::workMode)->buttonStyle().look(key).background)
                .colors.front();
        // A translucent fill, such as the Qor look's at 0.3, mixes with what lies under it, so
        // only an opaque one can be compared directly.
        if (fill.alpha == 1) {
            EXPECT_EQ(image.pixelColor(tile).rgb(), sdk::toQColor(fill).rgb()) << key.key();
        }
        if (const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS")) {
            QDir().mkpath(folder);
            image.save(QDir(folder).filePath(QString::fromStdString("layout-page-" + key.key() + ".png")));
        }
    }
}

}  // namespace
}  // namespace lumora::veyra
