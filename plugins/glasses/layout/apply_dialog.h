#pragma once

#include <QWidget>
#include <functional>
#include <string>

namespace lumora::platform {
class DispatchQueue;
}
namespace lumora::sdk {
class SimpleTimerDialogView;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::veyra {

// The 5-second apply dialog of a layout editor, 360 x 180 points in the editor's middle, shown while
// the editor's model says so: "Confirm" (primary) and "Cancel" (secondary), the time-out running the
// cancel action on the given queue. Where the look gives the dialog no border (the Standard look: white
// on the white canvas) a one-point outline shows where it lies. Main thread only.
class ApplyDialog {
public:
    static constexpr double kTimeoutSeconds = 5;

    ApplyDialog(QWidget& editor, sdk::ThemeEnvironment& theme, platform::DispatchQueue* queue);

    // Opens the dialog with the message when `shown` and it is closed, closes it when not.
    void sync(bool shown, const std::string& message, std::function<void()> confirm,
              std::function<void()> cancel);
    sdk::SimpleTimerDialogView* dialog() const { return dialog_; }

private:
    QWidget& editor_;
    sdk::ThemeEnvironment& theme_;
    platform::DispatchQueue* queue_;
    sdk::SimpleTimerDialogView* dialog_ = nullptr;
    QWidget* outline_ = nullptr;  // around the dialog where its look draws no border
};

}  // namespace lumora::veyra
