#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/observable.h"
#include "lumora/uikit/dialog_models.h"
#include "lumora/uikit/kit_palette.h"

namespace lumora::sdk {

class KitButton;
class ThemeEnvironment;

// What the kit's dialogs share: the look chosen on every paint, the frame per look and the button row.
// The dialogs only draw and run their buttons' actions; the host shows and removes them (as a focus
// layer, focus_order.h). Escape presses the secondary button, or the only button there is.
class DialogViewBase : public QWidget {
public:
    static constexpr double kButtonWidth = 136;
    static constexpr double kButtonHeight = 36;
    static constexpr double kButtonSpacing = 12;
    static constexpr double kButtonBottomPadding = 40;

    KitLook look() const;
    DialogLook lookFields() const;
    const std::vector<KitButton*>& buttons() const { return buttons_; }

protected:
    DialogViewBase(ThemeEnvironment& theme, double width, double height, QWidget* parent);

    ThemeEnvironment& theme() const { return theme_; }
    void addButton(const DialogButtonModel& model);
    // Draws the frame of the look around what `content` paints.
    void paintFramed(const std::function<void(QPainter&)>& content);
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutButtons();

    ThemeEnvironment& theme_;
    DialogLooks looks_ = messageDialogLooks();
    std::vector<KitButton*> buttons_;
    std::vector<KitButton*> secondaries_;
    Connection themeConnection_;
};

// A titled dialog with an optional picture, message lines and a row of buttons; at least 484 x 284.
class BasicDialogView : public DialogViewBase {
public:
    BasicDialogView(ThemeEnvironment& theme, std::string dialogTitle, std::optional<QImage> image,
                    std::vector<std::string> dialogMessage, std::vector<DialogButtonModel> dialogButtons,
                    double width, double height, QWidget* parent = nullptr);

    const std::string& dialogTitle() const { return dialogTitle_; }
    double dialogWidth() const { return width_; }
    double dialogHeight() const { return height_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string dialogTitle_;
    std::optional<QImage> image_;
    std::vector<std::string> dialogMessage_;
    std::vector<DialogButtonModel> dialogButtons_;
    double width_;
    double height_;
};

// A message dialog with a cancel and a confirm button, either optional; with a time-out it runs the
// cancel action once when the time-out passes after it appears, unless it has disappeared before.
class SimpleTimerDialogView : public DialogViewBase {
public:
    // `queue` runs the time-out (the main queue when none is given).
    SimpleTimerDialogView(ThemeEnvironment& theme, std::string dialogTitle, std::optional<QImage> image,
                          std::vector<std::string> dialogMessage,
                          std::optional<DialogButtonModel> confirmButton,
                          std::optional<DialogButtonModel> cancelButton, double width, double height,
                          std::optional<double> timeout, platform::DispatchQueue* queue = nullptr,
                          QWidget* parent = nullptr);

    const DialogTimeout& timeout() const { return *timeout_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::string dialogTitle_;  // kept; this dialog does not draw it
    std::optional<QImage> image_;
    std::vector<std::string> dialogMessage_;
    std::unique_ptr<DialogTimeout> timeout_;
};

// The download dialog: "Download Installer", "Downloading", a 400-point bar, the percentage and a
// "Cancel" button, which runs onCancelClicked (when given) and then sets showDownloadView to false.
class DownloadProgressView : public QWidget {
public:
    static constexpr int kWidth = 528;
    static constexpr int kHeight = 278;

    DownloadProgressView(ThemeEnvironment& theme, Published<bool>& showDownloadView, double progress,
                         std::function<void()> onCancelClicked, QWidget* parent = nullptr);

    // The caller's current fraction, handed in each time it changes; below 0 when the size is unknown,
    // which shows a bar that moves without a percentage.
    void setProgress(double progress);
    // While the downloaded file is checked: "Verifying" over a full bar.
    void setVerifying(bool verifying);
    const DownloadProgressModel& model() const { return model_; }
    KitButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeEnvironment& theme_;
    Published<bool>& showDownloadView_;
    std::function<void()> onCancelClicked_;
    DownloadProgressModel model_;
    KitButton* cancel_;
    Connection themeConnection_;
    QTimer* sweep_;  // moves the bar while the size is unknown
    int sweepOffset_ = 0;
};

}  // namespace lumora::sdk
