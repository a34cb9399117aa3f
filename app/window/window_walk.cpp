/*
 * Drives the main window as a user would: it clicks through monitors, features, fixed pages and
 * the buttons on them, and after each step takes a picture and looks for unpainted pixels, cut or
 * covered buttons, Qt warnings, waits on the UI thread and Tab faults. A timer calls tick(), which
 * takes a step from the front of `plan_`, waits until the window is ready, checks it and lets the
 * step plan what follows. Clicks are posted, so their effect is seen at a later tick. The probes
 * for pixels, cuts and Tab also work by themselves on a plain widget.
 */
#include "lumora/app/window_walk.h"

#include <cxxabi.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "lumora/app/main_window.h"
#include "lumora/app/page_ready_watch.h"
#include "lumora/platform/clock.h"
#include "lumora/uikit/control_description.h"
#include "lumora/uikit/custom_text_field.h"
#include "lumora/uikit/dialog_sheet.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/focus_order.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"

namespace lumora::app {
namespace {

using WalkClock = std::chrono::steady_clock;

// A step that has not settled by then fails, named. A bound for a fault, not a timing: the walk runs in
// CI on two busy cores, where a layout switch through the glasses host took more than 10 s.
constexpr auto kWalkStepLimit = std::chrono::seconds(60);
// How often the walk looks at the window; a page is ready after PageReadyWatch::kQuietLooks looks in a
// row without the busy overlay.
constexpr std::chrono::milliseconds kWalkLookInterval(50);
// Buttons tried on one page of one monitor; enough for every tab and sheet of today's pages.
constexpr int kWalkClicksPerPage = 40;

// The type a widget really is ("lumora::tessaly::MultiScreenView"): most of ours have no meta-object
// of their own, so the meta-object's name would say only "QWidget".
QString walkTypeName(const QWidget& widget) {
    // QWidget has virtual functions, so typeid gives the type of the object itself and not that of
    // the reference.
    const char* mangled = typeid(widget).name();
    int status = 0;
    // The plain text comes from malloc and is freed below; free() accepts the null pointer of a
    // failed call. In that case the mangled name is used.
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    if (!widget.objectName().isEmpty()) name += " \"" + widget.objectName() + "\"";
    return name;
}

QString walkWidgetPath(QWidget& top, QWidget* deepest) {
    QStringList names;
    // Climbs from the deepest widget and prepends, so the path reads from the top down. A null
    // `deepest`, which childAt() gives where no child lies, leaves the name of `top` alone.
    for (QWidget* at = deepest; at && at != &top; at = at->parentWidget()) names.prepend(walkTypeName(*at));
    names.prepend(walkTypeName(top));
    return names.join(" > ");
}

sdk::ProbedPicture walkPicture(QWidget& widget, bool windowGround) {
    // The main window is drawn without the window background, so ground that none of its widgets
    // paints shows up in the probe. Dialogs are drawn with it, as Qt fills that ground for a
    // window on the screen.
    QWidget::RenderFlags flags = QWidget::DrawChildren;
    if (windowGround) flags |= QWidget::DrawWindowBackground;
    return sdk::probedPicture(widget.size(), QRegion(widget.rect()),
                              [&](QImage& image) { widget.render(&image, QPoint(), QRegion(), flags); });
}

std::optional<UnpaintedSpot> unpaintedSpotIn(const sdk::ProbedPicture& picture, QWidget& widget) {
    // A window made translucent lets the desktop show through it by design (the IPD veil); there only
    // what nothing paints counts.
    const bool overTheDesktop = widget.isWindow() && widget.testAttribute(Qt::WA_TranslucentBackground);
    const auto at = overTheDesktop ? picture.unpainted : picture.seeThrough;
    if (!at) return std::nullopt;
    return UnpaintedSpot{*at, walkWidgetPath(widget, widget.childAt(*at))};
}

// A click as the pointer makes it, posted so that a dialog the click opens runs its loop outside the walk.
void postWalkClick(QWidget& target) {
    // The events go straight to the target, with no search for the widget under the pointer. A
    // covered button therefore gets its click too, and it is left to findCutControl to tell of the
    // cover.
    const QPointF local = QRectF(target.rect()).center();
    const QPointF global = target.mapToGlobal(local);
    // postEvent takes ownership of the events, and Qt drops them if the target is deleted before
    // delivery. The second button argument is the state after the event: left held for the press,
    // nothing held for the release.
    QCoreApplication::postEvent(&target, new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&target, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// A control that the pointer changes, which Tab must reach: a button, a text input, a slider (Qt's or one
// drawn by hand and described as one). Not the rows of an open dropdown, which the head's keys reach, nor
// a text field's clear button, which Escape presses, nor a scroll bar, which the focus moving scrolls.
bool isPointerControl(QWidget& widget) {
    if (dynamic_cast<sdk::DropdownRowButton*>(&widget)) return false;
    if (widget.parentWidget() && dynamic_cast<sdk::CustomTextField*>(widget.parentWidget()) &&
        qobject_cast<QAbstractButton*>(&widget)) {
        return false;
    }
    // A QScrollBar is also a QAbstractSlider, so it has to be turned away before the slider test
    // below.
    if (qobject_cast<QScrollBar*>(&widget) || widget.testAttribute(Qt::WA_TransparentForMouseEvents)) {
        return false;
    }
    if (qobject_cast<QAbstractButton*>(&widget) || qobject_cast<QLineEdit*>(&widget) ||
        qobject_cast<QAbstractSlider*>(&widget)) {
        return true;
    }
    // A control drawn by hand counts through the `range` function of its description; a role and a
    // name without a range are not enough.
    const sdk::ControlDescription* description = sdk::describedControl(widget);
    return description && description->range;
}

// The child of `common` that holds `widget` (or is it).
QWidget* childHolding(QWidget& common, QWidget& widget) {
    // Ends at null when `widget` does not lie below `common`. Otherwise the result is a direct
    // child, so its geometry is in the coordinates of `common`.
    QWidget* at = &widget;
    while (at && at->parentWidget() != &common) at = at->parentWidget();
    return at;
}

// Whether `later`, reached by Tab right after `earlier`, is drawn before it: in the part of the window
// that holds both, the part holding `later` lies wholly above the one holding `earlier`, or beside it
// and wholly to its left.
bool drawnBefore(QWidget& earlier, QWidget& later) {
    // The nearest ancestor that holds both controls. The two rectangles compared below are both in
    // its coordinates, however deep the controls lie.
    QWidget* common = earlier.parentWidget();
    while (common && !common->isAncestorOf(&later)) common = common->parentWidget();
    if (!common) return false;
    QWidget* a = childHolding(*common, earlier);
    QWidget* b = childHolding(*common, later);
    // Both climbs end at the same child when one control lies inside the other; neither is then
    // drawn before the other.
    if (!a || !b || a == b) return false;
    const QRect ra = a->geometry();
    const QRect rb = b->geometry();
    // QRect::bottom() is the last row inside the rectangle. With `earlier` on rows 200 to 229 and
    // `later` on rows 10 to 39, 39 < 200 holds and Tab has gone back up.
    if (rb.bottom() < ra.top()) return true;
    // The parts stand side by side when their rows overlap, and then the columns decide. Parts
    // that overlap in both directions have no clear order and give false.
    const bool besides = rb.top() <= ra.bottom() && ra.top() <= rb.bottom();
    return besides && rb.right() < ra.left();
}

QString controlLabel(QWidget& window, QWidget& control) {
    const sdk::AccessibleReading reading = sdk::readAccessible(control);
    return "\"" + reading.name + "\" (" + sdk::accessibleRoleName(reading.role) + ") at " +
           walkWidgetPath(window, &control);
}

void postWalkEscape(QWidget& target) {
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
}

// "012 feature Presets" as a file name: letters, digits and dashes.
QString walkFileName(int number, const std::string& name) {
    // A run of other characters becomes one dash: number 12 and `feature "Presets"` give
    // "012-feature-presets-.png", where the space and the quote share a dash. Long names are cut
    // to 60 characters; the number in front keeps the names of step pictures apart.
    QString slug;
    for (const QChar c : QString::fromStdString(name)) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            slug += c.toLower();
        } else if (!slug.endsWith('-')) {
            slug += '-';
        }
    }
    return QString("%1-%2.png").arg(number, 3, 10, QChar('0')).arg(slug.left(60));
}

QString walkHtmlEscaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

bool writeWalkFile(const std::filesystem::path& path, const QString& text) {
    // QSaveFile writes to a temporary file and commit() puts it in place, so a walk running in
    // parallel reads the old page or the new one, not half of one.
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text.toUtf8());
    return file.commit();
}

// The class `failed` is the one that check() gives to the figure of a step with a fault.
const char* const kWalkPageStyle =
    "<style>body{font-family:sans-serif;background:#222;color:#eee}"
    ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(420px,1fr));gap:12px}"
    "figure{margin:0}img{width:100%;border:1px solid #555}figcaption{font-size:12px}"
    ".failed figcaption{color:#f66;font-weight:bold}</style>";

class WindowWalk;
// Qt's message handler is a plain function without a context argument, so it finds the walk
// through this pointer. That allows one walk at a time in a process.
WindowWalk* runningWindowWalk = nullptr;
QtMessageHandler walkPreviousHandler = nullptr;

// Lives across many turns of the event loop: start() sets the timer going, tick() does the work
// and finish() hands the exit status to `done_`. The window is held by reference and must outlive
// the walk.
class WindowWalk {
public:
    WindowWalk(MainWindow& window, WindowWalkOptions options, std::function<void(int)> done)
        : window_(window), options_(std::move(options)), done_(std::move(done)) {
        // writeIndexes() looks for the other walks at this same depth, two folders below `folder`,
        // so the two places must change together.
        pictureFolder_ = options_.folder / options_.definition / options_.look;
        std::filesystem::create_directories(pictureFolder_);
        runningWindowWalk = this;
        walkPreviousHandler = qInstallMessageHandler(&WindowWalk::onMessage);
        // With the window as context the connection ends if the window goes first; if the walk
        // goes first, its timer takes the connection along.
        QObject::connect(&timer_, &QTimer::timeout, &window_, [this] { tick(); });
    }

    ~WindowWalk() {
        // The former handler is put back first, so onMessage is no longer installed when the
        // pointer is cleared.
        qInstallMessageHandler(walkPreviousHandler);
        runningWindowWalk = nullptr;
    }

    void start() {
        // Does nothing but return true, so the window is checked as it first appears. The plan is
        // made after that check, when the page has settled and the monitors and sidebar buttons
        // can be counted.
        plan_.push_back({"start", [](std::string&) { return true; }, [this] { planWalk(); }});
        timer_.start(kWalkLookInterval);
    }

private:
    // One thing to do and what comes of it. beginNext() calls `act`, which may complete the name
    // with what it finds; tick() calls `after` once the window has settled and been checked. A
    // step whose `act` returns false gets neither a check nor its `after`.
    struct Step {
        std::string name;
        std::function<bool(std::string& name)> act;  // false: nothing to do here, the step is skipped
        std::function<void()> after;                 // once checked: may plan what follows it
    };

    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // Keeps the messages above info level that speak of painting or parents for the next
        // check(), which turns them into failures. Each message still goes on to the former
        // handler or to stderr.
        if (runningWindowWalk && type != QtDebugMsg && type != QtInfoMsg &&
            (message.contains("paint", Qt::CaseInsensitive) ||
             message.contains("parent", Qt::CaseInsensitive))) {
            runningWindowWalk->warnings_.push_back(message.toStdString());
        }
        if (walkPreviousHandler) {
            walkPreviousHandler(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        }
    }

    std::string tag() const { return "[" + options_.definition + "/" + options_.look + "]"; }

    // Steps run in the order given, before anything planned earlier.
    void planNext(std::vector<Step> steps) {
        // Pushed from the last to the first, so that they stand in order at the front: A and B
        // planned before C give A, B, C. Steps planned by an `after` therefore run before the rest
        // of the plan, and the walk goes depth first.
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) plan_.push_front(std::move(*it));
    }

    sdk::DropdownView* monitorDropdown() const {
        // Null when the window has no device dropdown of this type; planWalk() then plans no
        // monitor steps.
        return dynamic_cast<sdk::DropdownView*>(window_.deviceDropdown());
    }

    void planWalk() {
        std::vector<Step> steps;
        const std::size_t monitors = window_.model().parts().devicesList->deviceList.get().size();
        for (std::size_t i = 0; i < monitors && monitorDropdown(); ++i) {
            // Choosing a monitor takes two steps, as the rows can be clicked only after the posted
            // click has opened the list. The open list gets its own check and picture that way.
            steps.push_back({"monitor dropdown opened",
                             [this](std::string&) {
                                 sdk::DropdownView* dropdown = monitorDropdown();
                                 // A click on the head of an open list would close it, so the step
                                 // is skipped and the next one uses the list as it is.
                                 if (!dropdown->isEnabled() || dropdown->list()) return false;
                                 postWalkClick(*dropdown->head());
                                 return true;
                             },
                             nullptr});
            steps.push_back({"monitor " + std::to_string(i + 1),
                             [this, i](std::string& name) {
                                 sdk::DropdownView* dropdown = monitorDropdown();
                                 // Skipped when the list did not open or has no such row; the
                                 // features of that monitor are then not planned either.
                                 if (!dropdown->list() || i >= dropdown->rows().size()) return false;
                                 name += " \"" + dropdown->rows()[i]->text().toStdString() + "\"";
                                 postWalkClick(*dropdown->rows()[i]);
                                 return true;
                             },
                             [this, i] { planFeatures(i); }});
        }
        // These stand behind the monitors in the plan. The page is named only after the click has
        // been checked, so the crawl gets the page that really opened. Its scope is empty: these
        // pages are not counted apart per monitor.
        const std::vector<QWidget*> fixed = window_.fixedButtons();
        for (std::size_t i = 0; i < fixed.size(); ++i) {
            // The step runs much later than it is planned, when the button may be gone; the
            // QPointer is null by then.
            QPointer<QWidget> button = fixed[i];
            // The cast is not checked at run time, so fixedButtons() has to hold nothing but
            // QAbstractButtons. The same goes for featureButtons() below.
            steps.push_back({static_cast<QAbstractButton*>(fixed[i])->text().toStdString(),
                             [button](std::string&) {
                                 if (!button || !button->isEnabled()) return false;
                                 postWalkClick(*button);
                                 return true;
                             },
                             [this] { planNext({crawlStep("", pageName())}); }});
        }
        planNext(std::move(steps));
    }

    void planFeatures(std::size_t monitor) {
        std::vector<Step> steps;
        // The number of features is taken now, but each step fetches its button by index when it
        // runs, because the sidebar may have been built again in between. An index past the end
        // skips the step.
        for (std::size_t i = 0; i < window_.featureButtons().size(); ++i) {
            steps.push_back({"feature",
                             [this, i](std::string& name) {
                                 const auto& buttons = window_.featureButtons();
                                 if (i >= buttons.size()) return false;
                                 auto* button = static_cast<QAbstractButton*>(buttons[i]);
                                 name += " \"" + button->text().toStdString() + "\"";
                                 postWalkClick(*button);
                                 return true;
                             },
                             [this, monitor] {
                                 // The scope counts from zero, so the first monitor, "monitor 1"
                                 // in the step names, has the scope "monitor 0".
                                 planNext({crawlStep("monitor " + std::to_string(monitor), pageName())});
                             }});
        }
        // A page left while it still loads: every feature chosen at once, the way a quick hand does.
        steps.push_back({"every feature in quick succession",
                         [this](std::string&) {
                             const auto& buttons = window_.featureButtons();
                             // With a single feature there is no page to leave while it loads.
                             if (buttons.size() < 2) return false;
                             // The clicks are only posted here and arrive one after the other,
                             // without a wait for a page between them. The window is checked once,
                             // when it has settled after the last.
                             for (QWidget* button : buttons) postWalkClick(*button);
                             return true;
                         },
                         nullptr});
        planNext(std::move(steps));
    }

    // The same button on a page built again: its place among the page's widgets and its text.
    static std::string buttonKey(QWidget& page, QAbstractButton& button) {
        // Built from the button upwards, with the number of earlier siblings of the same type at
        // each level. The second QPushButton placed directly on the page, with the text "Apply"
        // and no object name, gets "QPushButton#1/Apply". A pointer would not do, as a rebuilt
        // page has new buttons.
        std::string key;
        for (QWidget* at = &button; at && at != &page; at = at->parentWidget()) {
            int index = 0;
            if (QWidget* parent = at->parentWidget()) {
                for (QObject* sibling : parent->children()) {
                    if (sibling == at) break;
                    if (typeid(*sibling) == typeid(*at)) ++index;
                }
            }
            key = walkTypeName(*at).toStdString() + "#" + std::to_string(index) + "/" + key;
        }
        return key + button.text().toStdString();
    }

    // The next button of `page` not tried yet, clicked; a dropdown's head is closed again next. A click
    // that took the window to another page is followed by a way back through the sidebar. Pages count
    // apart per monitor (`scope`): the same feature can offer other tabs on another monitor.
    Step crawlStep(std::string scope, std::string page) {
        return {"",
                [this, scope, page](std::string& name) {
                    const std::string pageKey = scope + " " + page;
                    // Ways back count too, so a button that leads to another page uses two of the
                    // 40. The bound also ends a page whose buttons change their text at each
                    // click, since each new text makes a new key.
                    if (clicksOnPage_[pageKey] >= kWalkClicksPerPage) return false;
                    if (pageName() != page) {
                        // Finds the way back by text, so pageName() must give what the sidebar
                        // button says. Without an enabled button of that name the crawl of this
                        // page ends here.
                        QAbstractButton* back = sidebarButtonNamed(page);
                        if (!back) return false;
                        ++clicksOnPage_[pageKey];
                        name = "back to " + page;
                        afterCrawl_ = [this, scope, page] { planNext({crawlStep(scope, page)}); };
                        postWalkClick(*back);
                        return true;
                    }
                    QWidget* shown = window_.page();
                    if (!shown) return false;
                    // The buttons are read anew in each step, since the click before may have
                    // rebuilt the page. One button is clicked per step; the others wait for the
                    // crawl step planned after it.
                    for (QAbstractButton* button : shown->findChildren<QAbstractButton*>()) {
                        if (!button->isVisible() || !button->isEnabled()) continue;
                        const std::string key = pageKey + "|" + buttonKey(*shown, *button);
                        // Marked before the click, so that a button is not tried twice even when
                        // its click rebuilds the page or leaves it.
                        if (!tried_.insert(key).second) continue;
                        ++clicksOnPage_[pageKey];
                        name = page + " > " + buttonName(*button);
                        QPointer<QAbstractButton> clicked = button;
                        const bool head = dynamic_cast<sdk::DropdownHeadButton*>(button) != nullptr;
                        // What follows depends on which button was found, so `act` leaves it in a
                        // member for `after` to run once the click has been checked.
                        afterCrawl_ = [this, scope, page, clicked, head] {
                            std::vector<Step> next;
                            if (head) next.push_back(closeDropdownStep(clicked));
                            next.push_back(crawlStep(scope, page));
                            planNext(std::move(next));
                        };
                        postWalkClick(*button);
                        return true;
                    }
                    // No untried button is left. The step is skipped, its `after` does not run,
                    // and with that the chain of crawl steps for this page ends.
                    return false;
                },
                [this] {
                    // Taken out of the member before it runs, so no later step can find it there
                    // and run it a second time.
                    if (auto after = std::exchange(afterCrawl_, nullptr)) after();
                }};
    }

    QAbstractButton* sidebarButtonNamed(const std::string& name) const {
        std::vector<QWidget*> buttons = window_.featureButtons();
        // The features come first, so a feature wins over a fixed button with the same text.
        buttons.insert(buttons.end(), window_.fixedButtons().begin(), window_.fixedButtons().end());
        for (QWidget* widget : buttons) {
            auto* button = static_cast<QAbstractButton*>(widget);
            if (button->text().toStdString() == name && button->isEnabled()) return button;
        }
        return nullptr;
    }

    Step closeDropdownStep(QPointer<QAbstractButton> head) {
        return {"dropdown closed",
                [head](std::string&) {
                    auto* dropdown = head ? dynamic_cast<sdk::DropdownView*>(head->parentWidget()) : nullptr;
                    // Skipped when the click opened no list, as another click would open it, and
                    // when the page was rebuilt and the head is gone.
                    if (!dropdown || !dropdown->list() || !head->isVisible()) return false;
                    postWalkClick(*head);
                    return true;
                },
                nullptr};
    }

    // Names the page for step names, crawl keys and report files. crawlStep() also compares it
    // with the text of the sidebar buttons, so changing a name here changes where the walk finds
    // its way back.
    std::string pageName() const {
        MainWindowModel& model = window_.model();
        switch (model.currentPage()) {
            case WindowPage::feature:
                if (const auto& feature = model.parts().pluginManager->currentFeature.get()) {
                    return feature->featureName;
                }
                // The feature page can show while no feature is current; this general name is used
                // then.
                return "feature";
            case WindowPage::applicationSettings:
                return "Application Settings";
            case WindowPage::help:
                return "Help";
            case WindowPage::userCenter:
                return "userCenter";
            case WindowPage::searching:
                return "searching";
        }
        return "page";
    }

    static std::string buttonName(QAbstractButton& button) {
        QString text = button.text().simplified();
        if (text.isEmpty()) text = button.toolTip().simplified();
        const QString type = walkTypeName(button);
        // The type is cut to its last part, so a QPushButton saying "Apply" reads `"Apply"
        // (QPushButton)`. A button with neither text nor tool tip gets its full type name instead.
        return (text.isEmpty() ? type : "\"" + text + "\" (" + type.section("::", -1) + ")").toStdString();
    }

    // A sheet over the main window that waits for an answer.
    sdk::WindowSheet* openSheet() const {
        for (QObject* child : window_.children()) {
            // Sheets are direct children of the window, so no deeper search is made. One that is
            // hidden or holds no dialog is not waiting for an answer.
            auto* sheet = dynamic_cast<sdk::WindowSheet*>(child);
            if (sheet && sheet->isVisible() && sheet->dialog()) return sheet;
        }
        return nullptr;
    }

    // A window besides the main one, or a sheet over it: a dialog or popup a step opened.
    QWidget* extraWindow() const {
        // The modal window comes first because it blocks input to the windows behind it: it has to
        // be answered before anything else can be.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window_) return modal;
        if (sdk::WindowSheet* sheet = openSheet()) return sheet;
        if (QWidget* popup = QApplication::activePopupWidget()) return popup;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top == &window_ || !top->isVisible()) continue;
            // Tool tips and windows that let the mouse through take no answer. If they counted,
            // the step would wait for them to close and could run into its time limit.
            const Qt::WindowType type = top->windowType();
            if (type == Qt::ToolTip || type == Qt::Desktop ||
                top->testAttribute(Qt::WA_TransparentForMouseEvents)) {
                continue;
            }
            return top;
        }
        return nullptr;
    }

    // Closed as the user would: the message box's cancelling button, the sheet's first one (a cancel
    // button stands left), Escape for a dialog or a popup.
    static void closeExtraWindow(QWidget& extra) {
        if (auto* sheet = dynamic_cast<sdk::WindowSheet*>(&extra)) {
            // A sheet without buttons is left as it is, and the time limit in tick() then ends the
            // walk with a failure.
            if (!sheet->dialog()->buttons().empty()) postWalkClick(*sheet->dialog()->buttons().front());
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(&extra)) {
            // Takes the escape button if the box knows one, else the first button with a rejecting
            // or "no" role, else the last button. A box without buttons falls through to Escape
            // below, as a QMessageBox is a QDialog.
            QAbstractButton* choice = box->escapeButton();
            const QList<QAbstractButton*> buttons = box->buttons();
            for (QAbstractButton* button : buttons) {
                const auto role = box->buttonRole(button);
                if (!choice && (role == QMessageBox::RejectRole || role == QMessageBox::NoRole))
                    choice = button;
            }
            if (!choice && !buttons.isEmpty()) choice = buttons.back();
            if (choice) {
                postWalkClick(*choice);
                return;
            }
        }
        if (qobject_cast<QDialog*>(&extra) || extra.windowType() == Qt::Popup) {
            postWalkEscape(extra);
            return;
        }
        extra.close();
    }

    void beginNext() {
        // Steps with nothing to do are dropped in this loop, without a number, a picture or a
        // wait. When the plan runs empty, the walk is finished.
        while (!plan_.empty()) {
            Step step = std::move(plan_.front());
            plan_.pop_front();
            if (!step.act(step.name)) continue;
            current_ = std::move(step);
            ++number_;
            std::printf("walk: %s %03d %s\n", tag().c_str(), number_, current_->name.c_str());
            std::fflush(stdout);
            // Each step gets a new watch, so quiet looks counted before the click cannot make the
            // page seem ready after it.
            watch_ = std::make_unique<PageReadyWatch>(window_.model(), "");
            deadline_ = WalkClock::now() + kWalkStepLimit;
            return;
        }
        finish();
    }

    void tick() {
        // The step begun here is first looked at one tick later, which gives the event loop time
        // to deliver its posted clicks.
        if (!current_) {
            beginNext();
            return;
        }
        if (QWidget* extra = extraWindow()) {
            // A dialog is checked once and then asked to close; `closing_` tells the two phases
            // apart. If closing it brings up another dialog, that one differs from `closing_` and
            // is checked in turn.
            if (extra != closing_) {
                if (watch_->look() != PageReadyWatch::State::ready) {
                    if (WalkClock::now() >= deadline_) stop("its dialog did not settle within 60 s");
                    return;
                }
                // The title for the report: the first line of a message box, the dialog title of a
                // basic sheet, else the window title, and the type name when these are empty.
                QString title = extra->windowTitle();
                if (auto* box = qobject_cast<QMessageBox*>(extra)) title = box->text().section('\n', 0, 0);
                auto* sheet = dynamic_cast<sdk::WindowSheet*>(extra);
                if (auto* basic = sheet ? dynamic_cast<sdk::BasicDialogView*>(sheet->dialog()) : nullptr) {
                    title = sdk::toQString(basic->dialogTitle());
                }
                title = title.isEmpty() ? walkTypeName(*extra) : "\"" + title.left(60) + "\"";
                const std::string step = current_->name + " > dialog " + title.toStdString();
                std::printf("walk: %s %03d %s\n", tag().c_str(), number_, step.c_str());
                std::fflush(stdout);
                // A sheet is seen as it is: in the window.
                if (sheet) {
                    check(window_, false, step);
                } else {
                    check(*extra, true, step);
                }
                closing_ = extra;
                closeExtraWindow(*extra);
                // Closing gets a time limit of its own, however long the dialog took to settle.
                deadline_ = WalkClock::now() + kWalkStepLimit;
            } else if (WalkClock::now() >= deadline_) {
                stop("its dialog did not close within 60 s");
            }
            return;
        }
        // No dialog is left, so the step goes on with the page below it. Its `after` runs only
        // from here, once the dialogs it opened are gone.
        closing_ = nullptr;
        if (watch_->look() == PageReadyWatch::State::ready) {
            check(window_, false, current_->name);
            // Moved out first, because reset() destroys the step that holds it. With `current_`
            // empty, the next tick begins whatever `after` has planned.
            auto after = std::move(current_->after);
            current_.reset();
            if (after) after();
        } else if (WalkClock::now() >= deadline_) {
            stop(window_.busyOverlay()->isVisible() ? "the busy overlay was still shown after 60 s"
                                                    : "the page was not ready after 60 s");
        }
    }

    void fail(const std::string& step, const std::string& what) {
        const std::string line = tag() + " step " + std::to_string(number_) + " \"" + step + "\": " + what;
        std::printf("walk: FAIL %s\n", line.c_str());
        std::fflush(stdout);
        failures_.push_back(line);
    }

    // The checks after a step, and its picture.
    void check(QWidget& shown, bool windowGround, const std::string& step) {
        // The picture is taken before the other checks, so it shows the window as the step left
        // it, before Tab moves the focus.
        const sdk::ProbedPicture picture = walkPicture(shown, windowGround);
        bool failed = false;
        if (const auto spot = unpaintedSpotIn(picture, shown)) {
            // The path goes in last: an earlier value with a percent sign and a digit in it would
            // be taken for a marker by the next arg().
            fail(step, QString("unpainted or see-through pixel at (%1, %2) under %3")
                           .arg(spot->position.x())
                           .arg(spot->position.y())
                           .arg(spot->widgetPath)
                           .toStdString());
            failed = true;
        }
        if (const auto cut = findCutControl(shown)) {
            fail(step, cut->widgetPath.toStdString() + " is " + cut->what);
            failed = true;
        }
        if (&shown == &window_ && window_.busyOverlay()->isVisible()) {
            fail(step, "the busy overlay is shown with the page ready");
            failed = true;
        }
        // Takes the warnings gathered since the last check and leaves the list empty, so each is
        // told once. Those raised while the picture was drawn belong to this step too.
        for (const std::string& warning : std::exchange(warnings_, {})) {
            fail(step, "Qt warned: " + warning);
            failed = true;
        }
        // A wait of the protocol on this thread freezes the window; the first step also answers for
        // the start-up before the walk.
        const platform::ClockWaitTally uiWaits = platform::clockWaitsOnThread(uiThread_);
        // The tally runs on and is not reset, so the difference to the last one seen is reported:
        // from 2 waits to 5 gives "3 clock waits".
        if (uiWaits != uiWaitsSeen_) {
            fail(step, std::to_string(uiWaits.count - uiWaitsSeen_.count) + " clock waits (" +
                           std::to_string((uiWaits.total - uiWaitsSeen_.total).count() / 1000) +
                           " ms) ran on the UI thread");
            uiWaitsSeen_ = uiWaits;
            failed = true;
        }
        // Pictures are counted apart from steps, as a step that opens a dialog gets a picture of
        // the dialog and another of the page after it.
        const QString file = walkFileName(++pictureCount_, step);
        // PNG loses nothing at any quality; the value only sets how hard the file is compressed.
        picture.image.save(QString::fromStdString((pictureFolder_ / file.toStdString()).string()), "PNG", 80);
        if (&shown == &window_ && !checkTabOrder(step)) failed = true;
        // Comes after the Tab check, so that its faults mark the figure as well. "%PATH%" stays in
        // the text until writeIndexes() puts in the folder as seen from each page.
        figures_ +=
            QString("<figure%1><img src=\"%2\" loading=\"lazy\"><figcaption>%3</figcaption></figure>\n")
                .arg(failed ? " class=\"failed\"" : "", "%PATH%" + file, walkHtmlEscaped(step));
    }

    // Tab through the window as it now stands (after its picture, which the focus must not change). A
    // fault is told once; each page's order is written once, beside the pictures.
    bool checkTabOrder(const std::string& step) {
        // Tab away from a head closes its open list, which the next step means to use.
        for (QWidget* widget : window_.findChildren<QWidget*>()) {
            if (const auto* dropdown = dynamic_cast<sdk::DropdownView*>(widget);
                dropdown && dropdown->list()) {
                return true;
            }
        }
        const sdk::DropdownView* dropdown = monitorDropdown();
        // The chosen monitor is part of the name, so the same page on another monitor gets its own
        // report and tells its faults again.
        const std::string page = (dropdown ? dropdown->head()->text().toStdString() + " " : "") + pageName();
        // Most steps leave the controls as they were: those are tabbed through once.
        std::string controls = page;
        // Page, types and places together form the key. A control that appears, goes or moves
        // makes a new key and the window is tabbed through again.
        for (QWidget* control : tabbedControls(window_)) {
            const QPoint at = control->mapTo(&window_, QPoint(0, 0));
            controls += "|" + walkTypeName(*control).toStdString() + "@" + std::to_string(at.x()) + "," +
                        std::to_string(at.y());
        }
        if (!tabbedSets_.insert(controls).second) return true;
        // Asked before the walk, because the callback below needs it while the walk runs; the page
        // is entered into the set afterwards.
        const bool firstOfPage = !tabOrderWritten_.contains(page);
        bool sliderPictured = false;
        const TabWalk walk = walkTabOrder(window_, [&](QWidget& control) {
            // The first slider of each page, focused from the keyboard, for a person to look at.
            if (!firstOfPage || sliderPictured || sdk::readAccessible(control).role != QAccessible::Slider) {
                return;
            }
            sliderPictured = true;
            QString name = walkFileName(0, page);
            // Strips the number and the ending that walkFileName() adds: "000-help.png" has 12
            // characters, and the 4 from position 4 are "help", which gives
            // "focused-slider-help.png".
            name = "focused-slider-" + name.mid(4, name.size() - 8) + ".png";
            window_.grab().save(QString::fromStdString((pictureFolder_ / name.toStdString()).string()),
                                "PNG");
        });
        if (tabOrderWritten_.insert(page).second) {
            QString name = walkFileName(0, page);
            name = "tab-order-" + name.mid(4, name.size() - 8) + ".txt";
            writeWalkFile(pictureFolder_ / name.toStdString(), tabOrderReport(walk));
        }
        bool passed = true;
        for (const std::string& fault : walk.faults) {
            // The report file lists a repeated fault again, but as a failure it counts once per
            // page.
            if (!tabFaults_.insert(page + ": " + fault).second) continue;
            fail(step, fault);
            passed = false;
        }
        return passed;
    }

    void stop(const std::string& why) {
        // Reads the step's name, so it has to come before `current_` is emptied.
        fail(current_ ? current_->name : "walk", why);
        plan_.clear();
        current_.reset();
        finish();
    }

    void finish() {
        // Reached when the plan is empty or from stop(). With the timer stopped no further tick
        // comes, so `done_` is used once.
        timer_.stop();
        writeIndexes();
        std::printf("walk: %s %d steps, %zu failed checks\n", tag().c_str(), number_, failures_.size());
        std::fflush(stdout);
        // Moved out of the member because calling it destroys the walk, which must not take the
        // running function along. The zero timer calls it from the event loop, after the tick that
        // led here has returned.
        auto done = std::move(done_);
        const int status = failures_.empty() ? 0 : 1;
        QTimer::singleShot(0, qApp, [done, status] { done(status); });
    }

    // This walk's own page, its figures for the page over every walk, and that page rebuilt from the
    // figures of every walk in the folder (each walk of a parallel run rewrites it whole, atomically).
    void writeIndexes() {
        const QString title = walkHtmlEscaped(options_.definition + " / " + options_.look);
        // The same figures serve two pages: this walk's page lies beside the pictures and needs no
        // path, the shared one lies two folders up and needs "definition/look/" in front.
        QString own = figures_;
        own.replace("%PATH%", "");
        // One arg() call fills in the three values in a single pass, so a percent sign and a digit
        // in a step's name are not taken for a marker.
        writeWalkFile(pictureFolder_ / "index.html",
                      QString("<!doctype html><meta charset=\"utf-8\"><title>%1</title>%2<h2>%1</h2>"
                              "<div class=\"grid\">\n%3</div>\n")
                          .arg(title, kWalkPageStyle, own));
        QString shared = figures_;
        shared.replace("%PATH%", QString::fromStdString(options_.definition + "/" + options_.look + "/"));
        // A fragment without head or style, written before the folder is searched, so that this
        // walk is among the parts of the shared page.
        writeWalkFile(pictureFolder_ / "figures.html",
                      QString("<h2>%1</h2><div class=\"grid\">\n%2</div>\n").arg(title, shared));
        std::vector<std::filesystem::path> parts;
        std::error_code error;
        // The folder also holds plain files such as index.html. Opening one of them as a directory
        // sets `error` and gives an empty loop instead of an exception.
        for (const auto& definition : std::filesystem::directory_iterator(options_.folder, error)) {
            for (const auto& look : std::filesystem::directory_iterator(definition.path(), error)) {
                if (std::filesystem::exists(look.path() / "figures.html"))
                    parts.push_back(look.path() / "figures.html");
            }
        }
        // Directory order is not defined; sorted by path, the shared page comes out in the same
        // order whichever walk writes it.
        std::sort(parts.begin(), parts.end());
        QString all;
        for (const auto& part : parts) {
            QFile file(QString::fromStdString(part.string()));
            if (file.open(QIODevice::ReadOnly)) all += QString::fromUtf8(file.readAll());
        }
        writeWalkFile(options_.folder / "index.html",
                      QString("<!doctype html><meta charset=\"utf-8\"><title>Walk</title>%1\n%2")
                          .arg(kWalkPageStyle, all));
    }

    MainWindow& window_;
    WindowWalkOptions options_;
    std::function<void(int)> done_;
    std::filesystem::path pictureFolder_;
    QTimer timer_;
    // The front is the next step.
    std::deque<Step> plan_;
    // The step that has acted and is waiting for its check; empty between steps, which is when
    // tick() begins the next one.
    std::optional<Step> current_;
    std::function<void()> afterCrawl_;
    std::unique_ptr<PageReadyWatch> watch_;
    WalkClock::time_point deadline_;
    // A QPointer, so that a deleted dialog reads as null and a new one at the same address is not
    // mistaken for it.
    QPointer<QWidget> closing_;
    // Keys of scope, page and button, kept for the whole walk: coming back to a page goes on with
    // the buttons still untried.
    std::set<std::string> tried_;
    std::set<std::string> tabOrderWritten_;
    std::set<std::string> tabFaults_;
    std::set<std::string> tabbedSets_;
    std::map<std::string, int> clicksOnPage_;
    std::vector<std::string> warnings_;
    std::vector<std::string> failures_;
    QString figures_;
    int number_ = 0;
    int pictureCount_ = 0;
    // The thread that makes the walk, which must be the UI thread for the wait check to mean
    // anything.
    std::thread::id uiThread_ = std::this_thread::get_id();
    platform::ClockWaitTally uiWaitsSeen_;
};

}  // namespace

// The controls that Tab has to reach as the window stands now: visible, enabled, in this very
// window and not under a cover. They come in the order of the widget tree, which says nothing
// about the Tab order; walkTabOrder() uses them as a set.
std::vector<QWidget*> tabbedControls(QWidget& window) {
    std::vector<QWidget*> controls;
    for (QWidget* widget : sdk::focusRoot(window).findChildren<QWidget*>()) {
        if (widget->window() == &window && widget->isVisible() && widget->isEnabled() &&
            isPointerControl(*widget) && !sdk::coveredFromTab(*widget)) {
            controls.push_back(widget);
        }
    }
    return controls;
}

// Sends Tab keys from the window itself until the focus comes back to the first control, then
// compares the controls reached with the expected ones, their names and their places. The focus
// then rests on the window, and the scroll positions are put back.
TabWalk walkTabOrder(QWidget& window, const std::function<void(QWidget&)>& whileFocused) {
    TabWalk walk;
    const std::vector<QWidget*> expected = tabbedControls(window);
    std::vector<std::pair<QPointer<QScrollBar>, int>> scrolled;
    for (QScrollArea* area : window.findChildren<QScrollArea*>()) {
        scrolled.emplace_back(area->verticalScrollBar(), area->verticalScrollBar()->value());
    }
    const bool keyboardMode = window.testAttribute(Qt::WA_KeyboardFocusChange);
    window.activateWindow();
    // Makes the window active inside Qt without waiting for the window system, so that
    // focusWidget() answers at once.
    QApplication::setActiveWindow(&window);
    window.setFocus(Qt::OtherFocusReason);

    // Each round adds a new widget or ends the loop, so this bound matters only when Tab stops at
    // many more widgets than expected. For three expected controls it is 26.
    const std::size_t limit = 2 * expected.size() + 20;
    for (std::size_t i = 0; i < limit; ++i) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
        // The press has usually moved the focus, and as with a real key the release goes to the
        // widget that has it now.
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                                &release);
        QWidget* now = QApplication::focusWidget();
        // The focus is still on the window or nowhere. That is a fault only if there was a control
        // to reach.
        if (!now || now == &window) {
            if (!expected.empty()) walk.faults.push_back("Tab reached no control");
            break;
        }
        // A full round, the normal end of the loop.
        if (!walk.reached.empty() && now == walk.reached.front()) break;
        // For example A, B, C and then B again: Tab goes in a circle that leaves out A.
        if (std::find(walk.reached.begin(), walk.reached.end(), now) != walk.reached.end()) {
            walk.faults.push_back("Tab went round without the first control: " +
                                  controlLabel(window, *now).toStdString());
            break;
        }
        walk.reached.push_back(now);
        if (whileFocused) whileFocused(*now);
    }
    // Works one way: a widget that Tab reaches although it is not expected is no fault here, but
    // its name and place are still checked below.
    for (QWidget* control : expected) {
        if (std::find(walk.reached.begin(), walk.reached.end(), control) == walk.reached.end()) {
            walk.faults.push_back("Tab never reaches " + controlLabel(window, *control).toStdString());
        }
    }
    for (std::size_t i = 0; i < walk.reached.size(); ++i) {
        QWidget& control = *walk.reached[i];
        if (sdk::readAccessible(control).name.isEmpty()) {
            walk.faults.push_back("no name for " + controlLabel(window, control).toStdString());
        }
        // Compares neighbours in the Tab order. The step from the last control back to the first
        // is not compared, since that one has to go back.
        if (i > 0 && drawnBefore(*walk.reached[i - 1], control)) {
            walk.faults.push_back("Tab goes from " +
                                  controlLabel(window, *walk.reached[i - 1]).toStdString() + " back to " +
                                  controlLabel(window, control).toStdString());
        }
    }

    window.setFocus(Qt::OtherFocusReason);
    // The Tab keys switch the window to keyboard focus, which styles may show as a frame; put
    // back, later pictures look as they would without this walk.
    window.setAttribute(Qt::WA_KeyboardFocusChange, keyboardMode);
    for (const auto& [bar, value] : scrolled) {
        // Qt scrolls an area to bring a focused control into view. A bar deleted in the meantime
        // is null and is skipped.
        if (bar) bar->setValue(value);
    }
    return walk;
}

// One line for each control in Tab order, then the faults. A slider reached first, standing at 5
// between 0 and 10, gives `  1  slider  "Brightness"  5 of 0..10`. The widgets are read again
// here, so they must still be alive.
QString tabOrderReport(const TabWalk& walk) {
    QString report;
    for (std::size_t i = 0; i < walk.reached.size(); ++i) {
        const sdk::AccessibleReading reading = sdk::readAccessible(*walk.reached[i]);
        QString line =
            QString("%1  %2  \"%3\"").arg(i + 1, 3).arg(sdk::accessibleRoleName(reading.role), reading.name);
        if (!reading.value.isEmpty()) line += "  value \"" + reading.value + "\"";
        if (reading.range) {
            line += QString("  %1 of %2..%3")
                        .arg(reading.range->current)
                        .arg(reading.range->minimum)
                        .arg(reading.range->maximum);
        }
        if (reading.state.checkable) line += reading.state.checked ? "  checked" : "  not checked";
        if (reading.state.expandable) line += reading.state.expanded ? "  expanded" : "  collapsed";
        report += line + "\n";
    }
    for (const std::string& fault : walk.faults) report += "FAULT " + QString::fromStdString(fault) + "\n";
    return report;
}

std::optional<UnpaintedSpot> findUnpaintedSpot(QWidget& widget, bool windowGround) {
    return unpaintedSpotIn(walkPicture(widget, windowGround), widget);
}

// Returns the first fault found, not a list. For each visible button it cuts the button's
// rectangle by those of its parents up to the window, and then looks for a text drawn over it.
std::optional<CutControl> findCutControl(QWidget& window) {
    const auto windowRect = [&window](const QWidget& widget) {
        return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    };
    // Whether `above` is drawn after `below`: in the part of the window that holds both, the part
    // holding `above` comes later among its siblings.
    const auto drawnOver = [](QWidget& above, QWidget& below) {
        // Siblings later in the list are painted over earlier ones, so comparing the two children
        // of the nearest common ancestor is enough.
        QWidget* common = below.parentWidget();
        while (common && !common->isAncestorOf(&above)) common = common->parentWidget();
        if (!common) return false;
        const QObjectList& order = common->children();
        return order.indexOf(childHolding(*common, above)) > order.indexOf(childHolding(*common, below));
    };
    // What the user sees on top: a sheet's or a list's layer when one shows, without what a cover holds.
    QWidget& root = sdk::focusRoot(window);
    const QList<QLabel*> texts = root.findChildren<QLabel*>();
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        // isVisibleTo() also holds for a window that is not on the screen itself, as long as the
        // button was not hidden within it.
        if (button->window() != &window || !button->isVisibleTo(&window) || button->size().isEmpty() ||
            sdk::coveredFromTab(*button)) {
            continue;
        }
        bool scrolled = false;
        const QRect whole = windowRect(*button);
        QRect shown = whole;
        for (QWidget* at = button->parentWidget(); at; at = at == &window ? nullptr : at->parentWidget()) {
            // Inside a scroll area a cut is normal, as the user can scroll to the rest. Such
            // buttons are left out below, for covering texts as well.
            scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(at) != nullptr;
            shown &= windowRect(*at);
        }
        if (scrolled) continue;
        const QString path =
            walkWidgetPath(window, button) + (button->text().isEmpty() ? "" : " \"" + button->text() + "\"");
        if (shown != whole) {
            // A button cut on several sides is told by the first that fits, in this order. One
            // lying wholly to the right of its parent leaves an empty rectangle and reads as cut
            // at the bottom, with 0 rows shown.
            const char* side = shown.bottom() < whole.bottom() ? "bottom"
                               : shown.top() > whole.top()     ? "top"
                               : shown.right() < whole.right() ? "right"
                                                               : "left";
            const bool rows = std::string_view(side) == "bottom" || std::string_view(side) == "top";
            return CutControl{path, "cut off at the " + std::string(side) + ": " +
                                        std::to_string(rows ? shown.height() : shown.width()) + " of " +
                                        std::to_string(rows ? whole.height() : whole.width()) +
                                        (rows ? " rows" : " columns") + " shown"};
        }
        for (QLabel* text : texts) {
            // A label inside the button or around it is part of its look and covers nothing.
            if (text->window() != &window || !text->isVisibleTo(&window) || text->text().isEmpty() ||
                button->isAncestorOf(text) || text->isAncestorOf(button)) {
                continue;
            }
            // Goes by the label's whole rectangle, so its empty margin counts as covering too.
            if (windowRect(*text).intersects(whole) && drawnOver(*text, *button)) {
                return CutControl{path,
                                  "covered by the text \"" + text->text().left(60).toStdString() + "\""};
            }
        }
    }
    return std::nullopt;
}

// Returns at once; the walk runs from the event loop. The walk holds the callback and the callback
// shares ownership of the walk, so the two keep each other alive until finish() calls it.
void startWindowWalk(MainWindow& window, WindowWalkOptions options, std::function<void(int)> done) {
    // Lives until the walk ends; `done` is called from the event loop after that.
    auto walk = std::make_shared<std::unique_ptr<WindowWalk>>();
    *walk =
        std::make_unique<WindowWalk>(window, std::move(options), [walk, done = std::move(done)](int status) {
            // Destroys the walk before the caller goes on, so the former message handler is back
            // in place when `done` runs.
            walk->reset();
            done(status);
        });
    (*walk)->start();
}

}  // namespace lumora::app
