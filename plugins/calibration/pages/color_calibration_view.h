#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "color_calibration_mode_button.h"
#include "color_calibration_page_model.h"
#include "lumora/contract/observable.h"

class QGridLayout;
class QLabel;

namespace lumora::sdk {
class KitButton;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::calibration {

class PageSheet;

// The page of "Color Calibration" (1040 x 788): the header, a grid of the monitor's calibration modes
// in two columns, the note and "Start Calibration"; the calibrator's download offer, its progress
// and a failed download's message as sheets. Every decision is the page model's. Disabled while the
// dial is not connected. GUI thread.
class ColorCalibrationView final : public QWidget {
public:
    static constexpr int kWidth = 1040;
    static constexpr int kHeight = 788;

    ColorCalibrationView(sdk::ThemeEnvironment& theme, std::shared_ptr<ColorCalibrationController> controller,
                         ThemeManager look, sdk::BundlePtr bundle,
                         std::shared_ptr<CalibratorDownload> download,
                         std::shared_ptr<platform::DispatchQueue> mainQueue, QWidget* parent = nullptr);
    ~ColorCalibrationView() override;

    ColorCalibrationPageModel& model() { return model_; }
    const std::vector<ColorCalibrationModeButton*>& modeButtons() const { return buttons_; }
    sdk::KitButton* startButton() const { return start_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* noteLabel() const { return note_; }
    // The dialog on the sheet: the offer, the progress or the failure; null when none is shown.
    QWidget* sheetDialog() const;
    // Re-reads the model into the widgets.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Sheet { none, offer, progress, failure };
    void rebuildGrid();
    void showSheet(Sheet sheet);

    sdk::ThemeEnvironment& theme_;
    sdk::BundlePtr bundle_;
    ColorCalibrationPageModel model_;
    std::vector<sdk::Connection> connections_;
    QLabel* title_ = nullptr;
    QLabel* note_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<ColorCalibrationModeButton*> buttons_;
    sdk::KitButton* start_ = nullptr;
    PageSheet* sheet_ = nullptr;
    Sheet shown_ = Sheet::none;
};

}  // namespace lumora::calibration
