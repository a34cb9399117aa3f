#include "layout/apply_dialog.h"

#include <QPainter>

#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/focus_order.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::veyra {
namespace {

// Black at a quarter: a grey line on the white canvas, a darker one over a tile.
const QColor kOutlineColor(0, 0, 0, 64);

// A one-point line just outside a dialog whose look draws no border, following its corners.
class DialogOutline final : public QWidget {
public:
    DialogOutline(const sdk::SimpleTimerDialogView& dialog, QWidget* parent)
        : QWidget(parent), dialog_(dialog) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(dialog.geometry().adjusted(-1, -1, 1, 1));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const sdk::DialogLook look = dialog_.lookFields();
        if (look.borderWidth > 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(kOutlineColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(sdk::roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                              look.cornerRadius > 0 ? look.cornerRadius + 0.5 : 0));
    }

private:
    const sdk::SimpleTimerDialogView& dialog_;
};

}  // namespace

ApplyDialog::ApplyDialog(QWidget& editor, sdk::ThemeEnvironment& theme, platform::DispatchQueue* queue)
    : editor_(editor), theme_(theme), queue_(queue) {}

void ApplyDialog::sync(bool shown, const std::string& message, std::function<void()> confirm,
                       std::function<void()> cancel) {
    if (shown && !dialog_) {
        sdk::DialogButtonModel confirmButton("Confirm", std::move(confirm), sdk::DialogButtonType::primary);
        sdk::DialogButtonModel cancelButton("Cancel", std::move(cancel), sdk::DialogButtonType::secondary);
        dialog_ = new sdk::SimpleTimerDialogView(theme_, "", std::nullopt, {message}, confirmButton,
                                                 cancelButton, 360, 180, kTimeoutSeconds, queue_, &editor_);
        dialog_->move((editor_.width() - dialog_->width()) / 2, (editor_.height() - dialog_->height()) / 2);
        outline_ = new DialogOutline(*dialog_, &editor_);
        outline_->show();
        outline_->raise();
        sdk::setFocusLayer(*dialog_);
        dialog_->show();
        dialog_->raise();
        sdk::enterFocusLayer(*dialog_);
    } else if (!shown && dialog_) {
        sdk::leaveFocusLayer(*dialog_);
        // Hidden first, so that its pending time-out does nothing; deleted later, as its own button
        // may be what closed it.
        dialog_->hide();
        dialog_->deleteLater();
        dialog_ = nullptr;
        delete outline_;
        outline_ = nullptr;
    }
}

}  // namespace lumora::veyra
