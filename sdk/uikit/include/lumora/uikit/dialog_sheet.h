#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "lumora/uikit/dialog_views.h"

namespace lumora::sdk {

class ThemeEnvironment;

// A kit dialog inside a widget of the window, never a window of its own, which the window manager would
// place where it likes: in the widget's middle, with a one-point outline where the look draws the dialog
// no border (the Standard look: white on a white ground). Main thread only.
class EmbeddedDialog {
public:
    // `dialog` becomes a child of `host` and is shown.
    EmbeddedDialog(QWidget& host, DialogViewBase* dialog);
    // Takes the dialog away: hidden at once, so that a pending time-out of it does nothing, and deleted
    // later, as its own button may be what closes it.
    ~EmbeddedDialog();
    EmbeddedDialog(const EmbeddedDialog&) = delete;
    EmbeddedDialog& operator=(const EmbeddedDialog&) = delete;

    DialogViewBase* dialog() const { return dialog_; }
    // In the host's middle again, once the host has another size.
    void centre();

private:
    QWidget& host_;
    QPointer<DialogViewBase> dialog_;
    QPointer<QWidget> outline_;
};

// A sheet over a whole window: a veil that dims the window's content and takes its clicks, with one kit
// dialog in its middle, so that the window waits for an answer as under an alert, and shows why. A child
// of the window, above its other children and following its size; it goes with the window.
// Main thread only.
class WindowSheet final : public QWidget {
public:
    // The window is `widget`'s window; the dialog's last button takes the keyboard focus.
    WindowSheet(QWidget& widget, DialogViewBase* dialog);
    ~WindowSheet() override;

    DialogViewBase* dialog() const { return dialog_->dialog(); }
    // Hidden at once, deleted later: its own button may be what answers it.
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<EmbeddedDialog> dialog_;
};

// Says over `widget`'s window that no browser opened `address`, shows the address and offers to copy
// it, so that the user can open it by hand. Main thread only.
WindowSheet* showUnopenedAddress(QWidget& widget, ThemeEnvironment& theme, const std::string& address);

// For a link opener that runs off the GUI thread: called from any thread with an address that nothing
// opened, it shows showUnopenedAddress over `widget`'s window on the GUI thread, while `widget` exists.
std::function<void(const std::string& address)> unopenedAddressReporter(QWidget& widget,
                                                                        ThemeEnvironment& theme);

}  // namespace lumora::sdk
