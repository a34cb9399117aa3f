#pragma once

#include <QPoint>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace lumora::app {

class MainWindow;

// Where one walk writes its pictures: <folder>/<definition>/<look>/, with an index.html there and one
// over every walk in <folder>.
struct WindowWalkOptions {
    std::filesystem::path folder;
    std::string definition;  // the simulated definition, e.g. "K7"
    std::string look;        // "velmor", "qor" or "standard"
};

// The first pixel of `widget` that nothing paints, or that a translucent paint leaves the ground showing
// through (it is painted over each of the kit's probe colours), and what lies under it. A window paints its
// own ground only when `windowGround` is true (as the screen's backing store does for a dialog).
struct UnpaintedSpot {
    QPoint position;
    QString widgetPath;  // the deepest visible widget there and its parents: "Page > QScrollArea > …"
};
std::optional<UnpaintedSpot> findUnpaintedSpot(QWidget& widget, bool windowGround);

// The first button of `window` shown cut off (by the window's edge or by a parent that is smaller than
// it) or with a text laid over it, and how: buttons in a scroll area are scrolled into sight, not cut.
struct CutControl {
    QString widgetPath;
    std::string what;  // "cut off at the bottom: 24 of 40 rows shown", "covered by the text \"…\""
};
std::optional<CutControl> findCutControl(QWidget& window);

// Tab pressed through `window` once round, from the window itself (as after a click on empty ground),
// within the focus layer shown on top: the controls it reached in order, and what is wrong with them: a
// control the pointer changes that Tab never reached, one reached without a name for assistive
// technology, one reached after a control drawn below it or to its right (within the part of the
// window the two share). `whileFocused` is called with each control reached, while it has the focus.
// The focus goes back to the window and the scroll areas to where they were.
struct TabWalk {
    std::vector<QWidget*> reached;
    std::vector<std::string> faults;
};
TabWalk walkTabOrder(QWidget& window, const std::function<void(QWidget&)>& whileFocused = nullptr);
// The controls that walkTabOrder expects Tab to reach in `window` as it is now.
std::vector<QWidget*> tabbedControls(QWidget& window);
// One line per control reached: its place in the order, role, name, and value where it has one.
QString tabOrderReport(const TabWalk& walk);

// Takes the window through what a user tries: every monitor of the dropdown, every sidebar feature, every
// button of each page (tabs, sub-pages, sheets; a dropdown's head opened and closed again), every dialog
// that opens (pictured, then closed), the Application Settings and Help pages. Each step goes through the
// widgets' own events, waits until the page is ready (as for a review picture; at most 60 s, else the
// walk fails naming the step) and is checked: no unpainted pixel, every button whole and uncovered
// (findCutControl), the busy overlay off, no Qt warning
// about painting or widget parents, and Tab is pressed through the window (walkTabOrder; each page's
// order is written beside its pictures, "tab-order-<page>.txt"). `done` gets 0 when every step passed.
// Main thread only.
void startWindowWalk(MainWindow& window, WindowWalkOptions options, std::function<void(int)> done);

}  // namespace lumora::app
