/*
 * Checks the walk's three probes on small windows with one known fault or none: a pixel nobody
 * paints, a button cut off or covered, and a Tab order that misses, misorders or fails to name a
 * control. The cut and Tab tests run from tables whose cases build a fresh window, show it and
 * compare the probe's words. An empty expected text means that the probe must stay silent, which
 * guards against false alarms.
 */
#include "lumora/app/window_walk.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <functional>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_order.h"
#include "test_support.h"

namespace lumora::app {
namespace {

// A panel that paints its whole area, as every page's ground does.
class WalkPaintedPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(20, 30, 40)); }
};

// The scroll area of a page over a painted panel, its content translucent: QScrollArea::setWidget turns
// the content's background filling on, and a filled translucent widget is drawn by nobody. The walk finds
// the first such pixel and names the content under it; with the filling off again the panel shows.
TEST(WindowWalkProbeTest, NamesTheWidgetUnderAnUnpaintedPixel) {
    testing::ensureQtApplication();
    for (const bool fillingOff : {false, true}) {
        SCOPED_TRACE(fillingOff ? "filling off" : "filling on");
        WalkPaintedPanel panel;
        panel.resize(120, 80);
        auto* scroll = new QScrollArea(&panel);
        scroll->setGeometry(10, 10, 100, 60);
        scroll->setFrameShape(QFrame::NoFrame);
        // With the filling of the scroll area and its viewport off, both let the panel show
        // through, so the content alone decides the result.
        scroll->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget;
        content->setObjectName("cards");
        content->setAttribute(Qt::WA_TranslucentBackground);
        content->setFixedSize(100, 60);
        scroll->setWidget(content);
        // Has to come after setWidget(), which would turn the filling on again.
        if (fillingOff) content->setAutoFillBackground(false);
        panel.show();

        const auto spot = findUnpaintedSpot(panel, false);
        if (fillingOff) {
            EXPECT_FALSE(spot) << spot->widgetPath.toStdString();
        } else {
            ASSERT_TRUE(spot);
            // The first bad pixel is the content's top left corner: the scroll area stands at (10,
            // 10), has no frame and is not scrolled.
            EXPECT_EQ(spot->position, QPoint(10, 10));
            EXPECT_TRUE(spot->widgetPath.endsWith("QWidget \"cards\"")) << spot->widgetPath.toStdString();
            EXPECT_TRUE(spot->widgetPath.contains("QScrollArea")) << spot->widgetPath.toStdString();
        }
    }
}

// Each case places a "Apply" button in a 400 x 300 window in one way and names what the walk says of it.
TEST(WindowWalkCutTest, FindsAButtonCutByAParentOrCoveredByAText) {
    testing::ensureQtApplication();
    struct Case {
        const char* name;
        std::function<void(QWidget&)> build;
        const char* said;  // empty: nothing
    };
    // The button is 80 wide and 40 high; the numbers in the expected texts count from that.
    const auto apply = [](QWidget* parent, int x, int y) {
        auto* button = new QPushButton("Apply", parent);
        button->setGeometry(x, y, 80, 40);
        return button;
    };
    const std::vector<Case> cases = {
        {"whole inside its frame",
         [&](QWidget& w) {
             auto* frame = new QWidget(&w);
             frame->setGeometry(0, 0, 200, 200);
             apply(frame, 10, 10);
         },
         ""},
        {"below its frame's bottom edge",
         [&](QWidget& w) {
             auto* frame = new QWidget(&w);
             frame->setGeometry(0, 0, 200, 100);
             // The button takes rows 80 to 119 and the frame ends at row 99, so 20 of its 40 rows
             // are left.
             apply(frame, 10, 80);
         },
         "cut off at the bottom: 20 of 40 rows shown"},
        {"past the window's right edge", [&](QWidget& w) { apply(&w, 360, 10); },
         "cut off at the right: 40 of 80 columns shown"},
        {"a note laid over it",
         [&](QWidget& w) {
             // The label takes rows 190 to 209 and the button begins at row 200. The label is made
             // second, so it is drawn over the button.
             apply(&w, 10, 200);
             (new QLabel("Not shown in this session", &w))->setGeometry(0, 190, 300, 20);
         },
         "covered by the text \"Not shown in this session\""},
        {"a note beneath it, drawn first",
         [&](QWidget& w) {
             (new QLabel("Behind", &w))->setGeometry(0, 190, 300, 20);
             // The same places as in the case before, made in the other order: now the button is
             // on top and nothing is wrong.
             apply(&w, 10, 200);
         },
         ""},
        {"scrolled half out of a scroll area",
         [&](QWidget& w) {
             auto* scroll = new QScrollArea(&w);
             scroll->setGeometry(0, 0, 200, 100);
             auto* content = new QWidget;
             content->resize(180, 400);
             // Cut by the viewport much as in the frame case, but the user can scroll to the rest,
             // so the walk must say nothing.
             apply(content, 10, 80);
             scroll->setWidget(content);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(400, 300);
        // The children are made before show(), so they appear together with the window; a child
        // added to a visible window stays hidden until it is shown itself.
        c.build(window);
        window.show();
        const auto cut = findCutControl(window);
        if (*c.said == '\0') {
            EXPECT_FALSE(cut) << cut->widgetPath.toStdString() << " " << cut->what;
        } else {
            ASSERT_TRUE(cut);
            EXPECT_EQ(cut->what, c.said);
            EXPECT_TRUE(cut->widgetPath.endsWith("QPushButton \"Apply\"")) << cut->widgetPath.toStdString();
        }
    }
}

// A button drawn by nobody: Tab and the names are all the walk looks at.
class WalkButton : public QAbstractButton {
public:
    WalkButton(const QString& name, QWidget* parent, int x, int y) : QAbstractButton(parent) {
        setAccessibleName(name);
        setGeometry(x, y, 80, 30);
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an empty one is needed to create the
    // button.
    void paintEvent(QPaintEvent*) override {}
};

// A window as the application's is: Tab in drawing order.
class WalkWindow : public QWidget {
public:
    explicit WalkWindow(bool drawingOrder = true) : drawingOrder_(drawingOrder) { resize(400, 300); }

protected:
    bool focusNextPrevChild(bool next) override {
        // Without the drawing order Qt's own focus chain decides, which follows the order in which
        // the widgets were made.
        return drawingOrder_ ? sdk::focusNextInDrawingOrder(*this, next) : QWidget::focusNextPrevChild(next);
    }

private:
    bool drawingOrder_;
};

// Each case builds a window with one fault (or none) and names the fault the walk must find.
TEST(WindowWalkTabTest, FindsControlsTabMissesLeavesUnnamedOrTakesOutOfOrder) {
    testing::ensureQtApplication();
    struct Case {
        const char* name;
        bool drawingOrder;
        std::function<void(QWidget&)> build;
        const char* fault;  // empty: none
        int reached;
    };
    const std::vector<Case> cases = {
        {"named controls in drawing order", true,
         [](QWidget& w) {
             // Made bottom first, so this case passes because Tab follows the drawing order and
             // not the order of creation.
             new WalkButton("Lower", &w, 10, 200);
             new WalkButton("Upper", &w, 10, 10);
         },
         "", 2},
        {"made bottom first, Tab in the order they were made", false,
         [](QWidget& w) {
             // Tab goes from row 200 to row 10 here, and the fault names the control that it went
             // back to.
             new WalkButton("Lower", &w, 10, 200);
             new WalkButton("Upper", &w, 10, 10);
         },
         "back to \"Upper\"", 2},
        {"a button without a name", true,
         [](QWidget& w) {
             new WalkButton("Named", &w, 10, 10);
             // The empty name is the fault; Tab still reaches the button, hence two reached.
             new WalkButton("", &w, 10, 100);
         },
         "no name for", 2},
        {"a slider drawn by hand that takes no focus", true,
         [](QWidget& w) {
             new WalkButton("Named", &w, 10, 10);
             // A plain QWidget has the focus policy Qt::NoFocus, so Tab passes it by and one
             // control is reached.
             auto* slider = new QWidget(&w);
             slider->setGeometry(10, 100, 200, 30);
             sdk::ControlDescription description;
             description.role = QAccessible::Slider;
             description.name = [] { return QString("Brightness"); };
             // The range is what makes the walk count this widget as a control that Tab must
             // reach.
             description.range = [] { return std::optional(sdk::AccessibleRange{5, 0, 10, 1}); };
             sdk::describeControl(*slider, std::move(description));
         },
         "Tab never reaches \"Brightness\" (slider)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkWindow window(c.drawingOrder);
        c.build(window);
        window.show();
        const TabWalk walk = walkTabOrder(window);
        EXPECT_EQ(static_cast<int>(walk.reached.size()), c.reached);
        std::string faults;
        for (const std::string& fault : walk.faults) faults += fault + "\n";
        if (*c.fault == '\0') {
            EXPECT_TRUE(walk.faults.empty()) << faults;
        } else {
            // Looks for a part of the text, as the full fault also holds the path of the widget.
            EXPECT_NE(faults.find(c.fault), std::string::npos) << faults;
        }
        EXPECT_EQ(QApplication::focusWidget(), &window) << "the focus stays where the walk found it";
    }
}

}  // namespace
}  // namespace lumora::app
