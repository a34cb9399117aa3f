#pragma once

// The order Tab takes through a window: the order its controls are drawn in, top to bottom and left to
// right, each part (the sidebar, a card) walked whole before the one beside it. Qt's own order is the
// order the widgets were made in, which pages do not keep to (a list built bottom up so that an open
// list lies over the rows below it, buttons made again on every selection). Main thread only.

#include <vector>

class QWidget;

namespace lumora::sdk {

// The controls under `root` that Tab reaches (shown, enabled, taking focus from Tab), in drawing
// order: the children of each widget in rows, top to bottom, and each row left to right, every child
// before what it holds. A row is the children whose tops lie within the upper half of its first one;
// children that hold no control take no part.
std::vector<QWidget*> drawingFocusOrder(QWidget& root);

// What Tab (forward) and Shift+Tab do in `window`: the focus goes to the next or previous control in
// drawing order within the focus layer on top, round at either end, and is scrolled into view. A
// window calls it from its focusNextPrevChild. False when there is no control to go to.
bool focusNextInDrawingOrder(QWidget& window, bool forward);

// Marks `layer` (a popup, a dialog, the busy overlay) as holding the keyboard while it shows: Tab goes
// round within it alone.
void setFocusLayer(QWidget& layer);
// Marks `cover` (the busy overlay over the page area) as taking from Tab the siblings it lies over
// while it shows, as it takes their clicks; what lies beside it stays reachable.
void setFocusCover(QWidget& cover);
// Whether a shown cover takes `widget` (or a parent of it) from Tab.
bool coveredFromTab(const QWidget& widget);

// The focus layer drawn on top in `window`, or the window when none shows.
QWidget& focusRoot(QWidget& window);
// For a layer that has just been shown: remembers where the focus was and gives it to the layer's first
// control (to the layer itself when it has none). leaveFocusLayer gives it back, if that control
// still shows; both do nothing while the focus is in another window.
void enterFocusLayer(QWidget& layer);
void leaveFocusLayer(QWidget& layer);

// Scrolls each scroll area that holds `control` until the control shows.
void scrollIntoView(QWidget& control);

}  // namespace lumora::sdk
