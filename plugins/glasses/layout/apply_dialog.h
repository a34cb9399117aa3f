#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace lumora::platform {
class DispatchQueue;
}
namespace lumora::sdk {
class EmbeddedDialog;
class SimpleTimerDialogView;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::veyra {

// The 5-second apply dialog of a layout editor, 360 x 180 points in the editor's middle, shown while
// the editor's model says so: "Confirm" (primary) and "Cancel" (secondary), the time-out running the
// cancel action on the given queue. Main thread only.
class ApplyDialog {
public:
    static constexpr double kTimeoutSeconds = 5;

    ApplyDialog(QWidget& editor, sdk::ThemeEnvironment& theme, platform::DispatchQueue* queue);
    ~ApplyDialog();

    // Opens the dialog with the message when `shown` and it is closed, closes it when not.
    void sync(bool shown, const std::string& message, std::function<void()> confirm,
              std::function<void()> cancel);
    sdk::SimpleTimerDialogView* dialog() const;

private:
    QWidget& editor_;
    sdk::ThemeEnvironment& theme_;
    platform::DispatchQueue* queue_;
    std::unique_ptr<sdk::EmbeddedDialog> shown_;
};

}  // namespace lumora::veyra
