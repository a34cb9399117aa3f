#include "layout/apply_dialog.h"

#include "lumora/uikit/dialog_sheet.h"
#include "lumora/uikit/dialog_views.h"

namespace lumora::veyra {

ApplyDialog::ApplyDialog(QWidget& editor, sdk::ThemeEnvironment& theme, platform::DispatchQueue* queue)
    : editor_(editor), theme_(theme), queue_(queue) {}

ApplyDialog::~ApplyDialog() = default;

void ApplyDialog::sync(bool shown, const std::string& message, std::function<void()> confirm,
                       std::function<void()> cancel) {
    if (shown && !shown_) {
        sdk::DialogButtonModel confirmButton("Confirm", std::move(confirm), sdk::DialogButtonType::primary);
        sdk::DialogButtonModel cancelButton("Cancel", std::move(cancel), sdk::DialogButtonType::secondary);
        shown_ = std::make_unique<sdk::EmbeddedDialog>(
            editor_, new sdk::SimpleTimerDialogView(theme_, "", std::nullopt, {message}, confirmButton,
                                                    cancelButton, 360, 180, kTimeoutSeconds, queue_));
    } else if (!shown && shown_) {
        shown_.reset();
    }
}

sdk::SimpleTimerDialogView* ApplyDialog::dialog() const {
    return shown_ ? static_cast<sdk::SimpleTimerDialogView*>(shown_->dialog()) : nullptr;
}

}  // namespace lumora::veyra
