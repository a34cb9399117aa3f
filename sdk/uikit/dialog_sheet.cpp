/*
 * Places a dialog inside another widget, or over a whole window behind a dark veil. EmbeddedDialog
 * takes the dialog over, centres it, outlines it and holds the focus in it until its destructor
 * runs. WindowSheet covers the window, follows its size through an event filter and keeps one
 * EmbeddedDialog on top. The address functions at the end use such a sheet to show an address that
 * no browser opened.
 */
#include "lumora/uikit/dialog_sheet.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>

#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/focus_order.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"

namespace lumora::sdk {
namespace {

// Black at a quarter: a grey line on a white ground, a darker one over a picture.
const QColor kDialogOutlineColor(0, 0, 0, 64);
// The veil over a window that waits for its sheet.
const QColor kSheetVeilColor(0, 0, 0, 90);

// A one-point line just outside a dialog whose look draws no border, following its corners.
class DialogOutline final : public QWidget {
public:
    DialogOutline(const DialogViewBase& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {
        // The outline is a widget over the host, so without this it would take clicks meant for
        // what lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        follow();
    }

    // One point larger on each side: a dialog at (100, 80) sized 400 by 300 gives an outline at
    // (99, 79) sized 402 by 302.
    void follow() { setGeometry(dialog_.geometry().adjusted(-1, -1, 1, 1)); }

protected:
    void paintEvent(QPaintEvent*) override {
        const DialogLook look = dialog_.lookFields();
        if (look.borderWidth > 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(kDialogOutlineColor, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a point inwards puts the one-point line on the outermost pixels. Its middle runs
        // half a point outside the dialog, hence a corner radius of 10.5 for a dialog with 10.
        painter.drawPath(roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                         look.cornerRadius > 0 ? look.cornerRadius + 0.5 : 0));
    }

private:
    const DialogViewBase& dialog_;
};

}  // namespace

EmbeddedDialog::EmbeddedDialog(QWidget& host, DialogViewBase* dialog) : host_(host), dialog_(dialog) {
    dialog->setParent(&host);
    auto* outline = new DialogOutline(*dialog, &host);
    outline_ = outline;
    centre();
    outline->show();
    outline->raise();
    // Tab goes round within the dialog while it shows, and the focus comes back where it was.
    setFocusLayer(*dialog);
    // Changing the parent hides a widget, so the dialog has to be shown again.
    dialog->show();
    dialog->raise();
    enterFocusLayer(*dialog);
}

EmbeddedDialog::~EmbeddedDialog() {
    if (dialog_) {
        leaveFocusLayer(*dialog_);
        dialog_->hide();
        // Deletion is put off because this may run inside a click of one of the dialog's own
        // buttons.
        dialog_->deleteLater();
    }
    // The outline holds a reference to the dialog, so it goes at once, while the dialog still
    // exists.
    delete outline_.data();
}

void EmbeddedDialog::centre() {
    if (!dialog_) {
        return;
    }
    // The dialog moves first, since the outline copies its geometry. In a host of 800 by 600, a
    // dialog of 560 by 284 lands at (120, 158).
    dialog_->move((host_.width() - dialog_->width()) / 2, (host_.height() - dialog_->height()) / 2);
    if (outline_) {
        static_cast<DialogOutline*>(outline_.data())->follow();
    }
}

WindowSheet::WindowSheet(QWidget& widget, DialogViewBase* dialog) : QWidget(widget.window()) {
    QWidget* host = parentWidget();
    // Sized before the dialog is embedded, because the dialog is centred by the sheet's size.
    setGeometry(host->rect());
    dialog_ = std::make_unique<EmbeddedDialog>(*this, dialog);
    // Installed only after dialog_ is set, since eventFilter uses it on a resize.
    host->installEventFilter(this);
    show();
    raise();
    if (!dialog->buttons().empty()) {
        dialog->buttons().back()->setFocus(Qt::OtherFocusReason);
    }
}

WindowSheet::~WindowSheet() {
    // Before the dialog goes with this widget: the window's events no longer reach a sheet half gone.
    if (QWidget* host = parentWidget()) {
        host->removeEventFilter(this);
    }
}

void WindowSheet::dismiss() {
    hide();
    // A button inside the sheet usually leads here, so the sheet has to outlive that click.
    deleteLater();
}

void WindowSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kSheetVeilColor);
}

bool WindowSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            dialog_->centre();
        } else if (event->type() == QEvent::ChildAdded) {
            // A child the window adds later would lie over the veil.
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

WindowSheet* showUnopenedAddress(QWidget& widget, ThemeEnvironment& theme, const std::string& address) {
    // The buttons need a way to close the sheet before it exists. They share this pointer, which
    // is filled in further down and turns null when the sheet is deleted.
    auto sheet = std::make_shared<QPointer<WindowSheet>>();
    const auto dismiss = [sheet] {
        if (*sheet) (*sheet)->dismiss();
    };
    std::vector<DialogButtonModel> buttons;
    buttons.emplace_back(
        "Copy Address",
        [dismiss, address] {
            QGuiApplication::clipboard()->setText(toQString(address));
            dismiss();
        },
        DialogButtonType::secondary);
    buttons.emplace_back("OK", dismiss, DialogButtonType::primary);
    *sheet = new WindowSheet(widget, new BasicDialogView(theme, "No Browser Opened", std::nullopt,
                                                         {"", "No browser opened this address:", address,
                                                          "Copy it and open it in a browser of your choice."},
                                                         std::move(buttons), 560, 284));
    return *sheet;
}

std::function<void(const std::string& address)> unopenedAddressReporter(QWidget& widget,
                                                                        ThemeEnvironment& theme) {
    // The widget may be gone by the time of the report, in which case nothing is shown. The theme
    // is held by plain reference and has to outlive the reporter and its queued calls.
    return [widget = QPointer<QWidget>(&widget), &theme](const std::string& address) {
        // The queued call runs on the application object's thread, as widgets require, whichever
        // thread reports the address.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [widget, &theme, address] {
                if (widget) showUnopenedAddress(*widget, theme, address);
            },
            Qt::QueuedConnection);
    };
}

}  // namespace lumora::sdk
