// The kit's controls from the keyboard: each takes the focus from Tab, shows the focus ring then (in
// every look, and only then), tells assistive technology its role and name, and its keys do what the
// pointer does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "kit_test_support.h"
#include "lumora/uikit/button_styles.h"
#include "lumora/uikit/checkbox_button.h"
#include "lumora/uikit/control_description.h"
#include "lumora/uikit/custom_text_field.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/focus_order.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/popup_eula_view.h"
#include "lumora/uikit/radio_button.h"
#include "lumora/uikit/slider_track_view.h"
#include "lumora/uikit/slider_view.h"
#include "lumora/uikit/switch_button.h"
#include "lumora/uikit/theme_environment_qt.h"

using namespace lumora::sdk;

namespace {

// A window that walks its controls in drawing order, as the application's window does.
class OrderedWindow : public QWidget {
public:
    // Wide enough for the widest slider track, which is 576 points at x 40 and so ends at 616.
    OrderedWindow() { resize(760, 360); }

protected:
    // Qt calls this for Tab with next true and for Shift+Tab with next false. Without the
    // override, focus would follow Qt's own chain, which starts out in the order the widgets were
    // created.
    bool focusNextPrevChild(bool next) override { return focusNextInDrawingOrder(*this, next); }
};

// One control as a case builds it: the widget that takes the focus, and what it has changed so far.
struct Built {
    // Cases are held and deleted through a pointer to this base, while the derived types own
    // published values and vectors.
    virtual ~Built() = default;
    // A text form of what the control has changed, compared between a keyboard run and a pointer
    // run. It may hold only what both runs can reproduce, so random ids have no place in it.
    virtual std::string outcome() const = 0;
    // Not owned: the widget belongs to the host window through its parent. It may be an inner part
    // of the control, such as a drop-down's head or a field's line edit.
    QWidget* focus = nullptr;
};

struct SliderBuilt final : Built {
    Published<double> value{50};
    // -1 lies outside the 0 to 100 scale, so the outcome shows whether a last value was ever
    // written.
    Published<double> last{-1};
    Published<double> max{100};
    // The values handed to the send callback, in order. The outcome prints the latest, or -1 when
    // nothing was sent.
    std::vector<std::uint32_t> sent;
    SliderTrackView* track = nullptr;
    std::string outcome() const override {
        std::ostringstream out;
        out << "value " << value.get() << " last " << last.get() << " last sent "
            << (sent.empty() ? -1.0 : sent.back());
        return out.str();
    }
};

// Shared by the buttons and the text field. The buttons use clicks and on; the field uses clicks
// for its callback and text for its contents.
struct CountBuilt final : Built {
    int clicks = 0;
    bool on = false;
    std::string text;
    std::string outcome() const override {
        return "clicks " + std::to_string(clicks) + " on " + std::to_string(on) + " text \"" + text + "\"";
    }
};

struct DropdownBuilt final : Built {
    Published<std::vector<DropdownOption>> options;
    Published<std::optional<DropdownOption>> selected;
    Published<bool> open{false};
    DropdownView* view = nullptr;
    std::string outcome() const override {
        // Names the choice by its title, because the ids are random and would differ between the
        // keyboard run and the pointer run.
        return "chosen " + (selected.get() ? selected.get()->title() : std::string("none")) + " open " +
               std::to_string(open.get());
    }
};

// One row of the control table. The keys and pointer functions must bring two freshly built
// controls to the same outcome, so a new row needs a pair of gestures that mean the same thing.
struct ControlCase {
    const char* name;
    QAccessible::Role role;
    std::function<std::unique_ptr<Built>(ThemeEnvironment&, QWidget& host)> build;
    std::function<void(Built&)> keys;
    std::function<void(Built&)> pointer;
};

std::unique_ptr<Built> buildSlider(ThemeEnvironment& theme, QWidget& host) {
    auto built = std::make_unique<SliderBuilt>();
    // The raw pointer is what callbacks capture. It stays valid when the unique_ptr is returned,
    // since moving that does not move the object it points to.
    auto* b = built.get();
    b->track = new SliderTrackView(
        theme, b->value, b->last, 0, b->max, false, 576, 36, 576,
        [b](const MonitorHandle&, std::uint32_t v) {
            b->sent.push_back(v);
            return true;
        },
        std::make_shared<ChannelCell>(nullptr), &host);
    // The track has no text of its own, and the test demands a non-empty accessible name.
    b->track->setAccessibleName("Brightness");
    b->track->move(40, 40);
    b->focus = b->track;
    return built;
}

// Where on the track a value lies, in the track's coordinates.
QPoint sliderPoint(SliderBuilt& b, double value) {
    // The model's position counts from the start of the bar, so barLeft() is added to get widget
    // coordinates. Rounding to the nearest pixel keeps the error to half a pixel, where truncating
    // could lose almost a whole one.
    return QPoint(static_cast<int>(std::lround(b.track->barLeft() + b.track->model().position(value))),
                  b.track->height() / 2);
}

std::unique_ptr<Built> buildDropdown(ThemeEnvironment& theme, QWidget& host) {
    auto built = std::make_unique<DropdownBuilt>();
    auto* b = built.get();
    std::vector<DropdownOption> options;
    for (int i = 0; i < 4; ++i)
        options.emplace_back(Uuid::random(), "Option " + std::to_string(i), i == 1, i);
    // A selection made before the view exists is kept when the view appears; an empty one would be
    // filled with the first option. The matching flag is already raised in the list itself.
    b->selected.set(options[1]);
    b->options.set(options);
    b->view = new DropdownView(theme, 200, 30, "Choose", Binding<std::vector<DropdownOption>>(b->options),
                               Binding<std::optional<DropdownOption>>(b->selected), Binding<bool>(b->open),
                               false, nullptr, 5, false, &host);
    b->view->setAccessibleName("Gamma");
    b->view->move(40, 40);
    b->focus = b->view->head();
    return built;
}

// A button whose clicks the caller counts and turns into its state, as pages do.
template <typename Button>
std::unique_ptr<Built> counted(Button* button, const std::function<void(Button&, bool)>& show) {
    auto built = std::make_unique<CountBuilt>();
    auto* b = built.get();
    // The lambda copies show, which is essential: the parameter is a reference to a function
    // object that may be gone once counted() returns. Using the button as context ends the
    // connection with the button.
    QObject::connect(button, &QAbstractButton::clicked, button, [b, button, show] {
        ++b->clicks;
        // The new state is kept here and then pushed into the widget, the way a page owns the
        // state and the control merely displays it.
        b->on = !b->on;
        show(*button, b->on);
    });
    button->move(40, 40);
    b->focus = button;
    return built;
}

// Built on the first call and shared from then on. The table holds functions and no widgets, so
// each use builds its own control in its own window.
const std::vector<ControlCase>& controlCases() {
    static const std::vector<ControlCase> cases = {
        {"slider", QAccessible::Slider, buildSlider,
         [](Built& b) { QTest::keyClick(b.focus, Qt::Key_Right); },
         [](Built& built) {
             // Valid because this row's build function is buildSlider; the keys and pointer
             // functions of a row may rely on the type its builder returned.
             auto& b = static_cast<SliderBuilt&>(built);
             // Beside the knob, on the bar: the knob goes there as the press drags it.
             const QPoint at = sliderPoint(b, 51);
             // The Right key takes the value from 50 to 51, so the press aims at 51 to end with
             // the same value, last value and sent value.
             QTest::mousePress(b.track, Qt::LeftButton, {}, at);
             QTest::mouseRelease(b.track, Qt::LeftButton, {}, at);
         }},
        {"dropdown", QAccessible::ComboBox, buildDropdown,
         [](Built& b) {
             // Space opens the list with the selected Option 1 highlighted, Down moves on to
             // Option 2 and Return picks it. The pointer version reaches the same result by
             // clicking row 2.
             QTest::keyClick(b.focus, Qt::Key_Space);
             QTest::keyClick(b.focus, Qt::Key_Down);
             QTest::keyClick(b.focus, Qt::Key_Return);
         },
         [](Built& built) {
             auto& b = static_cast<DropdownBuilt&>(built);
             QTest::mouseClick(b.view->head(), Qt::LeftButton);
             // The rows exist while the list is open, so the head has to be clicked first; at()
             // throws if the list did not open.
             QTest::mouseClick(b.view->rows().at(2), Qt::LeftButton);
         }},
        {"tile", QAccessible::Button,
         [](ThemeEnvironment& theme, QWidget& host) {
             auto* tile = new KitButton(
                 theme, "HDR", std::make_unique<SecondaryButtonStyleType2>(96, 24, 12, false), &host);
             return counted<KitButton>(tile, [](KitButton& t, bool on) {
                 // A tile shows its on state through its style, so the state change replaces the
                 // style object and leaves the button itself alone.
                 t.setButtonStyle(std::make_unique<SecondaryButtonStyleType2>(96, 24, 12, on));
             });
         },
         [](Built& b) { QTest::keyClick(b.focus, Qt::Key_Space); },
         [](Built& b) { QTest::mouseClick(b.focus, Qt::LeftButton); }},
        {"arrow", QAccessible::Button,
         [](ThemeEnvironment& theme, QWidget& host) {
             // An arrow acts on the slider's value, so its outcome is the slider's and not a count
             // of clicks.
             auto built = std::make_unique<SliderBuilt>();
             auto* b = built.get();
             auto* row = new SliderView(
                 theme, 0, b->max, false, b->value, b->last,
                 [b](const MonitorHandle&, std::uint32_t v) {
                     b->sent.push_back(v);
                     return true;
                 },
                 std::make_shared<ChannelCell>(nullptr), &host);
             // The name goes on the whole row. The arrow that is tested gets none of its own here,
             // yet it still has to report one.
             row->setAccessibleName("Volume");
             row->move(10, 40);
             b->track = row->track();
             b->focus = row->leftArrow();
             return std::unique_ptr<Built>(std::move(built));
         },
         [](Built& b) { QTest::keyClick(b.focus, Qt::Key_Space); },
         [](Built& b) { QTest::mouseClick(b.focus, Qt::LeftButton); }},
        {"switch", QAccessible::CheckBox,
         [](ThemeEnvironment& theme, QWidget& host) {
             auto* control = new SwitchButton(theme, false, true, &host);
             // The switch is made without a label, so it needs an accessible name as the slider
             // does.
             control->setAccessibleName("Brightness control keys");
             return counted<SwitchButton>(control, [](SwitchButton& s, bool on) { s.setButtonState(on); });
         },
         [](Built& b) { QTest::keyClick(b.focus, Qt::Key_Space); },
         [](Built& b) { QTest::mouseClick(b.focus, Qt::LeftButton); }},
        {"radio", QAccessible::RadioButton,
         [](ThemeEnvironment& theme, QWidget& host) {
             auto* control = new RadioButton(theme, "Left", false, std::nullopt, std::nullopt, &host);
             return counted<RadioButton>(control, [](RadioButton& r, bool on) { r.setToggled(on); });
         },
         [](Built& b) { QTest::keyClick(b.focus, Qt::Key_Space); },
         [](Built& b) { QTest::mouseClick(b.focus, Qt::LeftButton); }},
        {"check box", QAccessible::CheckBox,
         [](ThemeEnvironment& theme, QWidget& host) {
             auto* control = new CheckboxButton(theme, "Remember", CheckboxState::unchecked, &host);
             return counted<CheckboxButton>(control, [](CheckboxButton& c, bool on) {
                 c.setCheckState(on ? CheckboxState::checked : CheckboxState::unchecked);
             });
         },
         [](Built& b) { QTest::keyClick(b.focus, Qt::Key_Space); },
         [](Built& b) { QTest::mouseClick(b.focus, Qt::LeftButton); }},
        {"text field", QAccessible::EditableText,
         [](ThemeEnvironment&, QWidget& host) {
             auto built = std::make_unique<CountBuilt>();
             auto* b = built.get();
             // The style carries the callback that is counted. Text changes are recorded
             // separately below, so the outcome shows both what the field contains and how often
             // the callback ran.
             auto* field = new CustomTextField(CustomTextFieldStyle(
                                                   240, 32, [b] { ++b->clicks; }, true, "", true),
                                               &host);
             field->setTitle("Name");
             field->move(40, 40);
             QObject::connect(field->lineEdit(), &QLineEdit::textChanged, field,
                              [b](const QString& text) { b->text = text.toStdString(); });
             // Keys and focus go to the inner line edit, not to the field around it.
             b->focus = field->lineEdit();
             return std::unique_ptr<Built>(std::move(built));
         },
         [](Built& b) {
             // When Escape empties the field as the clear button does, the text ends as it began.
             // The counted callback is then what distinguishes the outcome from the starting
             // state.
             QTest::keyClicks(b.focus, "ab");
             QTest::keyClick(b.focus, Qt::Key_Escape);
         },
         [](Built& b) {
             QTest::keyClicks(b.focus, "ab");
             // Relies on the line edit being a direct child of the field; a container put between
             // them would make this cast wrong.
             auto* field = static_cast<CustomTextField*>(b.focus->parentWidget());
             QTest::mouseClick(field->clearButton(), Qt::LeftButton);
         }},
    };
    return cases;
}

class KitKeyboard : public lumora::sdk::testing::KitTest {
protected:
    // A window holding the case's control, shown and active, its keyboard mode off.
    std::unique_ptr<Built> show(const ControlCase& c, OrderedWindow& window) {
        // Set before the control is built, because the text field is given no theme of its own and
        // has just the window to get one from.
        withThemeEnvironment(window, theme);
        auto built = c.build(theme, window);
        window.show();
        // Keyboard focus is given in an active window, so the focus checks that follow depend on
        // this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Showing the window may already have focused the control. Without clearing it, the first
        // Tab would move on from the control instead of landing on it.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        // Qt sets this attribute on a window when Tab moves the focus. Clearing it gives each case
        // the same starting point.
        window.setAttribute(Qt::WA_KeyboardFocusChange, false);
        return built;
    }
};

TEST_F(KitKeyboard, EachControlTakesTabShowsTheRingAndActsByKeysAsByThePointer) {
    const ThemeKey looks[] = {ThemeKey::velmorTheme, ThemeKey::qorTheme, ThemeKey::standardTheme};
    for (const ControlCase& c : controlCases()) {
        SCOPED_TRACE(c.name);
        OrderedWindow window;
        auto built = show(c, window);
        ASSERT_TRUE(built->focus);
        // Both policies are required: Tab has to reach the control, and a click has to leave the
        // focus on it so that its keys work next.
        EXPECT_TRUE(built->focus->focusPolicy() & Qt::TabFocus);
        EXPECT_TRUE(built->focus->focusPolicy() & Qt::ClickFocus);

        for (const ThemeKey& look : looks) {
            SCOPED_TRACE(look.key());
            theme.selectTheme(look);
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            // Taken after the theme change and without focus, so the difference from the second
            // picture comes from the focus and not from the look.
            const QImage without = lumora::sdk::testing::render(window);
            // Sent to the window because no control has the focus at this point.
            QTest::keyClick(&window, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), built->focus);
            EXPECT_TRUE(showsFocusRing(*built->focus));
            EXPECT_NE(lumora::sdk::testing::render(window), without) << "the focused control looks as before";
        }

        // Focus that the pointer gave shows no ring.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(window.width() - 2, window.height() - 2));
        built->focus->setFocus(Qt::MouseFocusReason);
        EXPECT_FALSE(showsFocusRing(*built->focus));
        // Asks the window as a whole, so a ring left over from the Tab rounds is caught as well.
        EXPECT_EQ(shownFocusRing(window), nullptr);

        const AccessibleReading reading = readAccessible(*built->focus);
        EXPECT_EQ(reading.role, c.role) << accessibleRoleName(reading.role).toStdString();
        EXPECT_FALSE(reading.name.isEmpty());

        const std::string before = built->outcome();
        built->focus->setFocus(Qt::TabFocusReason);
        c.keys(*built);
        const std::string byKeys = built->outcome();
        // Without this check, keys and pointer that both did nothing would compare as equal and
        // pass.
        EXPECT_NE(byKeys, before) << "the keys changed nothing";

        // A second window with a new control, since the keys have already changed the first one
        // and both ways must start from the same state.
        OrderedWindow other;
        auto second = show(c, other);
        second->focus->setFocus(Qt::MouseFocusReason);
        c.pointer(*second);
        EXPECT_EQ(byKeys, second->outcome());
    }
}

TEST_F(KitKeyboard, SliderKeysStepPageAndReachTheEndsAsADragDoes) {
    struct Case {
        const char* name;
        double start;
        bool hasMax;
        Qt::Key key;
        double value;  // nan: the key changes nothing and sends nothing
    };
    // NaN marks the rows in which the key must do nothing, as no slider value can be mistaken for
    // it.
    const double none = std::nan("");
    // Arrow keys step by 1 and page keys by 10, clamped to the scale: Page Down from 5 gives 0,
    // not -5. With hasMax set, End goes one past the maximum, to 101. A key that cannot move the
    // value further, such as Left at 0, has to send nothing at all.
    const Case cases[] = {
        {"right", 50, false, Qt::Key_Right, 51},
        {"up", 50, false, Qt::Key_Up, 51},
        {"left", 50, false, Qt::Key_Left, 49},
        {"down", 50, false, Qt::Key_Down, 49},
        {"page up", 50, false, Qt::Key_PageUp, 60},
        {"page down", 5, false, Qt::Key_PageDown, 0},
        {"home", 50, false, Qt::Key_Home, 0},
        {"end", 50, false, Qt::Key_End, 100},
        {"end of a scale with its top", 50, true, Qt::Key_End, 101},
        {"left at the bottom", 0, false, Qt::Key_Left, none},
        {"end at the top", 100, false, Qt::Key_End, none},
        {"a letter", 50, false, Qt::Key_A, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Published<double> value{c.start};
        Published<double> last{-1};
        Published<double> max{100};
        std::vector<std::uint32_t> sent;
        // Has no parent and is never shown; keyClick delivers the key straight to it, so no focus
        // or active window is needed here.
        SliderTrackView track(
            theme, value, last, 0, max, c.hasMax, 576, 36, 576,
            [&sent](const MonitorHandle&, std::uint32_t v) {
                sent.push_back(v);
                return true;
            },
            std::make_shared<ChannelCell>(nullptr));
        QTest::keyClick(&track, c.key);
        // isnan is needed because NaN compares unequal even to itself.
        if (std::isnan(c.value)) {
            EXPECT_EQ(value.get(), c.start);
            EXPECT_TRUE(sent.empty());
            continue;
        }
        EXPECT_EQ(value.get(), c.value);
        // The last value receives what the slider held before the key, not the new value.
        EXPECT_EQ(last.get(), c.start);
        // Compares the whole vector, so a key press that sent its value twice would fail.
        EXPECT_EQ(sent, std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.value)});
        // The knob's own position has to move along with the published value, or the picture and
        // the value would drift apart.
        EXPECT_DOUBLE_EQ(track.model().realSliderValue(), track.model().position(c.value));
        const AccessibleReading reading = readAccessible(track);
        ASSERT_TRUE(reading.range);
        EXPECT_EQ(reading.range->current, c.value);
        // The spoken value is the bare number, "51" for 51.0.
        EXPECT_EQ(reading.value, QString::number(c.value));
    }
}

// Escape closes the open list without a pick, and the next click opens it again.
TEST_F(KitKeyboard, EscapeClosesTheDropdownAndTheNextClickOpensIt) {
    OrderedWindow window;
    withThemeEnvironment(window, theme);
    auto built = buildDropdown(theme, window);
    auto& b = static_cast<DropdownBuilt&>(*built);
    // Gives Tab a place to go; with the drop-down alone, the focus would have no other control to
    // move to.
    auto* next =
        new KitButton(theme, "Next", std::make_unique<SecondaryButtonStyleType2>(96, 24, 12, false), &window);
    next->move(300, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(b.view->head(), Qt::LeftButton);
    ASSERT_TRUE(b.open.get());
    EXPECT_TRUE(readAccessible(*b.view->head()).state.expanded);
    // Moves the highlight from Option 1 to Option 2, so the check after Escape can tell a dropped
    // highlight from a picked one.
    QTest::keyClick(b.view->head(), Qt::Key_Down);
    QTest::keyClick(b.view->head(), Qt::Key_Escape);
    EXPECT_FALSE(b.open.get());
    EXPECT_EQ(b.selected.get()->title(), "Option 1");
    QTest::mouseClick(b.view->head(), Qt::LeftButton);
    EXPECT_TRUE(b.open.get());
    // Tab away closes it too.
    QTest::keyClick(b.view->head(), Qt::Key_Tab);
    EXPECT_FALSE(b.open.get());
    const AccessibleReading reading = readAccessible(*b.view->head());
    // Read from the head although the name was set on the view around it, so the head has to pass
    // the view's name on.
    EXPECT_EQ(reading.name, "Gamma");
    EXPECT_EQ(reading.value, "Option 1");
    EXPECT_TRUE(reading.state.collapsed);
}

// Controls made in another order than they are drawn in: bottom row first, a right column before the
// left one. Tab follows the drawing; a popup shown over them keeps Tab to itself and gives the focus
// back when it goes.
TEST_F(KitKeyboard, TabFollowsTheDrawingAndStaysInAShownPopup) {
    OrderedWindow window;
    withThemeEnvironment(window, theme);
    // Positions are relative to the given parent, and the parent owns the button.
    auto button = [&](const char* label, QWidget* parent, int x, int y) {
        auto* b = new KitButton(theme, label, std::make_unique<SecondaryButtonStyleType2>(96, 24, 12, false),
                                parent);
        b->move(x, y);
        return b;
    };
    button("Download", &window, 20, 300);
    auto* right = new QWidget(&window);
    // Both columns start at the same height. The expected order finishes the left one before the
    // right, L1, L2, R1, R2, so a container is walked as a unit and its buttons are not mixed with
    // its neighbour's by height.
    right->setGeometry(400, 20, 300, 200);
    button("R2", right, 0, 100);
    button("R1", right, 0, 0);
    auto* left = new QWidget(&window);
    left->setGeometry(20, 20, 300, 200);
    button("L1", left, 0, 0);
    button("L2", left, 0, 100);
    // Two points lower than Download but meant as the same row, so the x positions of 20 and 200
    // decide. A strict sort by y happens to give the same order here.
    button("Update", &window, 200, 302);
    Published<bool> shown{false};
    // The factory builds the popup for the shown flag, which is still false, so the order checked
    // first contains the window's buttons alone.
    popupOverlay(window, shown,
                 [this, &shown] { return new PopupEULAView(theme, shown, "Licence", "Text", "Close", {}); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    std::vector<std::string> order;
    for (QWidget* control : drawingFocusOrder(window))
        order.push_back(static_cast<QAbstractButton*>(control)->text().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"L1", "L2", "R1", "R2", "Download", "Update"}));

    QApplication::focusWidget()->clearFocus();
    std::vector<std::string> tabbed;
    // Seven presses for six buttons: the seventh shows that the walk wraps round to L1, and it
    // leaves the focus there for the check at the end.
    for (int i = 0; i < 7; ++i) {
        // Before the first press nothing has the focus, so that key goes to the window.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        tabbed.push_back(static_cast<QAbstractButton*>(QApplication::focusWidget())->text().toStdString());
    }
    EXPECT_EQ(tabbed, (std::vector<std::string>{"L1", "L2", "R1", "R2", "Download", "Update", "L1"}));

    shown.set(true);
    // The popup's text first, as it is drawn above its button.
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_TRUE(qobject_cast<QTextEdit*>(QApplication::focusWidget()));
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        // Expects the focused control to sit two levels below the overlay, with the popup view in
        // between. A further container inside the popup would fail this check even if the focus
        // had stayed in.
        EXPECT_TRUE(at->parentWidget() && at->parentWidget()->parentWidget() &&
                    dynamic_cast<PopupOverlay*>(at->parentWidget()->parentWidget()))
            << "Tab left the popup";
    }
    // Sent to whichever popup control has the focus; the key has to reach the popup from there and
    // clear the shown flag.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(shown.get());
    ASSERT_TRUE(QApplication::focusWidget());
    // L1 had the focus when the popup opened, so that is where it returns.
    EXPECT_EQ(static_cast<QAbstractButton*>(QApplication::focusWidget())->text(), "L1");
}

// The ring stands out from each look's ground at least as far as the look's text does, up to what
// text needs, and it is the look's accent where that does.
TEST_F(KitKeyboard, RingColourStandsOutFromEachLooksGround) {
    for (const ThemeKey& look : {ThemeKey::velmorTheme, ThemeKey::qorTheme, ThemeKey::standardTheme}) {
        SCOPED_TRACE(look.key());
        theme.selectTheme(look);
        const QColor ground = lookGround(look);
        const QColor ring = focusRingColor(theme);
        // Accent and text are laid over the ground first, because a contrast ratio says what is
        // seen only for the colours as they end up on screen.
        const QColor accent = composited(toQColor(role(ColorAsset::brandPrimary)), ground);
        const QColor text = composited(toQColor(role(ColorAsset::textPrimaryColor)), ground);
        // A text ratio of 12 makes the ring need 4.5, while a text ratio of 3 asks for just 3, so
        // a ring is not held to more than the look's own text reaches.
        const double wanted = std::min(contrastRatio(text, ground), 4.5);
        EXPECT_GE(contrastRatio(ring, ground), wanted);
        // The exact colour is fixed only when the accent is strong enough. Otherwise the ring may
        // be some other colour, provided it passes the contrast check above.
        if (contrastRatio(accent, ground) >= wanted) {
            EXPECT_EQ(ring, accent);
        }
    }
}

// Escape answers a dialog as its one way out does: the secondary button, or the only one; a dialog
// with two ways out and no secondary one keeps Escape to itself.
TEST_F(KitKeyboard, EscapePressesTheDialogsWayOut) {
    struct Case {
        const char* name;
        std::vector<DialogButtonType> buttons;
        int pressed;  // the button Escape presses, -1 for none
    };
    const Case cases[] = {
        {"confirm and cancel", {DialogButtonType::primary, DialogButtonType::secondary}, 1},
        {"one button", {DialogButtonType::primary}, 0},
        {"two primary buttons", {DialogButtonType::primary, DialogButtonType::primary}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> presses;
        std::vector<DialogButtonModel> models;
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            // The index is captured by value, since the loop variable has changed by the time a
            // button is pressed; presses is captured by reference and outlives the dialog.
            models.emplace_back(
                "Button " + std::to_string(i), [&presses, i] { presses.push_back(static_cast<int>(i)); },
                c.buttons[i]);
        }
        BasicDialogView dialog(theme, "Title", std::nullopt, {"Message"}, models, 484, 284);
        // Goes to the dialog itself and not to a button, so the dialog has to find its way out
        // without help from the focus.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Compares the full list, which catches a button pressed twice as well as a wrong one; for
        // -1 it has to stay empty.
        EXPECT_EQ(presses, c.pressed < 0 ? std::vector<int>{} : std::vector<int>{c.pressed});
    }
}

// Return and Enter press the focused button (a button itself takes only Space), and with the focus
// elsewhere the dialog's one primary button or else its last.
TEST_F(KitKeyboard, ReturnAndEnterPressTheDialogsDefaultButton) {
    struct Case {
        const char* name;
        std::vector<DialogButtonType> buttons;
        int focused;  // -1: the focus is on the dialog
        int pressed;
    };
    const Case cases[] = {
        {"focused OK of a sheet", {DialogButtonType::primary}, 0, 0},
        {"focused cancel", {DialogButtonType::primary, DialogButtonType::secondary}, 1, 1},
        {"no focus: the primary", {DialogButtonType::secondary, DialogButtonType::primary}, -1, 1},
        {"no focus, two primaries: the last", {DialogButtonType::primary, DialogButtonType::primary}, -1, 1},
    };
    for (const Case& c : cases) {
        // Qt reports the main Return key and the keypad's Enter as different keys, so each row is
        // run with both.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Return ? " / Return" : " / Enter"));
            std::vector<int> presses;
            std::vector<DialogButtonModel> models;
            for (std::size_t i = 0; i < c.buttons.size(); ++i) {
                models.emplace_back(
                    "Button " + std::to_string(i), [&presses, i] { presses.push_back(static_cast<int>(i)); },
                    c.buttons[i]);
            }
            QWidget window;
            // Unlike in the Escape test, the dialog sits in a shown window, because a button can
            // take the focus only there. The window owns and deletes it.
            auto* dialog =
                new BasicDialogView(theme, "Title", std::nullopt, {"Message"}, models, 484, 284, &window);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            // Activation may have focused a button, which would turn the rows without focus into
            // rows with one.
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            QWidget* target = dialog;
            if (c.focused >= 0) {
                // findChildren lists children in the order they were added, so this index matches
                // the models only while the dialog creates its buttons in model order and has no
                // other KitButton before them.
                target = dialog->findChildren<KitButton*>()[static_cast<qsizetype>(c.focused)];
                target->setFocus();
            }
            QTest::keyClick(target, key);
            // Exactly one press. A key handled by both the button and the dialog would leave two
            // entries.
            EXPECT_EQ(presses, std::vector<int>{c.pressed});
        }
    }
}

}  // namespace
