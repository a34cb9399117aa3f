#pragma once

#include <QPoint>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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
// through (it is painted over each of the kit's probe colours), and what lies under it. A window paints its own ground only when `windowGround` is true (as the screen's
// backing store does for a dialog).
struct UnpaintedSpot {
    QPoint position;
    QString widgetPath;  // the deepest visible widget there and its parents: "Page > QScrollArea > …"
};
std::optional<UnpaintedSpot> findUnpaintedSpot(QWidget& widget, bool windowGround);

// Takes the window through what a user tries: every monitor of the dropdown, every sidebar feature, every
// button of each page (tabs, sub-pages, sheets; a dropdown's head opened and closed again), every dialog
// that opens (pictured, then closed), the Application Settings and Help pages. Each step goes through the
// widgets' own events, waits until the page is ready (as for a review picture; at most 60 s, else the
// walk fails naming the step) and is checked: no unpainted pixel, the busy overlay off, no Qt warning
// about painting or widget parents. `done` gets 0 when every step passed. Main thread only.
void startWindowWalk(MainWindow& window, WindowWalkOptions options, std::function<void(int)> done);

}  // namespace lumora::app
