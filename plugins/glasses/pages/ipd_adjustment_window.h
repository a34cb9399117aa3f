#pragma once

#include <QWidget>

#include "model/veyra_plugin.h"

namespace lumora::veyra {

class IpdAdjustmentView;

// The frameless, translucent, full-screen window of the IPD adjustment on the primary screen. Its
// close, however it comes (the view's buttons or the window manager), ends the host application's
// adjustment mode exactly once and, after a tutorial run, asks the host for the "Gesture Tutorial"
// page once the close has returned. Main thread only.
class IpdAdjustmentWindow : public QWidget {
public:
    IpdAdjustmentWindow(const PageContext& context, bool showTutorial, const QRect& screenGeometry);
    ~IpdAdjustmentWindow() override;

    IpdAdjustmentView& view() const { return *view_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Tab in drawing order; Escape closes the window as its own buttons do.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    VeyraIPC& channel_;
    sdk::MainAppServicePtr host_;
    std::shared_ptr<platform::DispatchQueue> mainQueue_;
    const bool showTutorial_;
    bool closed_ = false;
    IpdAdjustmentView* view_;
};

// Opens the IPD adjustment window (the view starts at 63.5 and loads the stored value) with the
// context's settings, channel, theme, bundle, host and main queue. With a window already open that
// one is raised instead, so that no close ends another window's adjustment. Nothing without a
// primary screen or without the context's settings, channel and theme. The window deletes itself
// when closed.
IpdAdjustmentWindow* openIpdAdjustmentWindow(const PageContext& context, bool showTutorial);

// The window open now, if any.
IpdAdjustmentWindow* openIpdAdjustmentWindowNow();

}  // namespace lumora::veyra
