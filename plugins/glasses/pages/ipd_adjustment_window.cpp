/*
 * Shows the IPD adjustment in one top-level window at a time and winds it down on close. Callers
 * open it through a free function that raises the window already there or builds a new one, which
 * hosts the view in a layout without margins. The view's close callback and Escape both go through
 * close(), so closeEvent is the one place that posts to the channel and queues the page change.
 * The shared state is a guarded pointer to the open window, set on opening and cleared in
 * closeEvent.
 */
#include "pages/ipd_adjustment_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "lumora/uikit/focus_order.h"
#include "lumora/uikit/theme_environment_qt.h"
#include "pages/ipd_adjustment_view.h"

namespace lumora::veyra {
namespace {

QPointer<IpdAdjustmentWindow>& currentWindow() {
    // A QPointer turns null by itself when its window is destroyed, so a window deleted without a
    // close leaves no dangling pointer.
    static QPointer<IpdAdjustmentWindow> window;
    return window;
}

}  // namespace

IpdAdjustmentWindow::IpdAdjustmentWindow(const PageContext& context, bool showTutorial,
                                         const QRect& screenGeometry)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      channel_(*context.channel),
      host_(context.host),
      mainQueue_(platform::queueOrMain(context.mainQueue)),
      showTutorial_(showTutorial) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("IPD");
    sdk::withThemeEnvironment(*this, *context.themeProvider);
    view_ = new IpdAdjustmentView(
        *context.themeProvider, *context.settings, channel_, mainQueue_, context.bundle, context.ownBundle,
        showTutorial, [this] { close(); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setGeometry(screenGeometry);
}

IpdAdjustmentWindow::~IpdAdjustmentWindow() = default;

bool IpdAdjustmentWindow::focusNextPrevChild(bool next) { return sdk::focusNextInDrawingOrder(*this, next); }

void IpdAdjustmentWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void IpdAdjustmentWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // close() may come again before the deferred deletion runs; the flag keeps a second event from
    // posting twice.
    if (closed_) {
        return;
    }
    closed_ = true;
    if (currentWindow() == this) {
        currentWindow() = nullptr;  // deleted later: a new open must not raise a closed window
    }
    channel_.post("IPDAdjustMode", "0");
    // The queued call below holds its own copy of host_, since this window may be deleted before
    // it runs.
    if (showTutorial_) {
        // After the close has returned, so that the main window changes pages with this one gone.
        mainQueue_->post([host = host_] {
            if (host) {
                host->jumpToPage("Gesture Tutorial");
            }
        });
    }
}

IpdAdjustmentWindow* openIpdAdjustmentWindow(const PageContext& context, bool showTutorial) {
    // The open window keeps its own context and tutorial choice; the arguments of this call are
    // not applied to it.
    if (IpdAdjustmentWindow* open = currentWindow()) {
        open->raise();
        open->activateWindow();
        return open;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || context.settings == nullptr || context.channel == nullptr ||
        context.themeProvider == nullptr) {
        return nullptr;
    }
    auto* window = new IpdAdjustmentWindow(context, showTutorial, screen->geometry());
    currentWindow() = window;
    window->setScreen(screen);
    window->showFullScreen();
    window->raise();
    window->activateWindow();
    return window;
}

IpdAdjustmentWindow* openIpdAdjustmentWindowNow() { return currentWindow(); }

}  // namespace lumora::veyra
