#include "layout/apply_dialog.h"

#include "lumora/uikit/dialog_views.h"

namespace lumora::veyra {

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
        dialog_->show();
        dialog_->raise();
    } else if (!shown && dialog_) {
        // Hidden first, so that its pending time-out does nothing; deleted later, as its own button
        // may be what closed it.
        dialog_->hide();
        dialog_->deleteLater();
        dialog_ = nullptr;
    }
}

}  // namespace lumora::veyra
