#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "general_dropdown_view.h"
#include "lumora/contract/observable.h"
#include "osd_control_page_model.h"

class QLabel;

namespace lumora::calibration {

// The accessory picture: the page model's layers, painted in their order, each image fitted into its
// frame. Drawn with a margin, since the highlights reach past the picture's 262-point square.
class AccessoryPicture : public QWidget {
public:
    static constexpr int kMargin = 16;

    AccessoryPicture(const OSDControlPageModel& model, sdk::BundlePtr bundle, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const OSDControlPageModel& model_;
    sdk::BundlePtr bundle_;
};

// The page of "Chromaset Control" (1040 x 788): the header, the panel with the accessory picture and its
// caption, and the two shortcut settings. Each dropdown keeps its own copy of the controller's rows (the
// selection marks are page state); the dropdowns take choices only once the controller has read the
// monitor. Disabled while the dial is not connected. GUI thread.
class OSDControlView final : public QWidget {
public:
    static constexpr int kWidth = 1040;
    static constexpr int kHeight = 788;

    OSDControlView(sdk::ThemeEnvironment& theme, std::shared_ptr<OSDControlController> controller,
                   ThemeManager look, sdk::BundlePtr bundle, QWidget* parent = nullptr);
    ~OSDControlView() override;

    OSDControlPageModel& model() { return model_; }
    GeneralDropdownView* dropdown(int setting) const { return dropdowns_[setting == 2 ? 1 : 0]; }
    AccessoryPicture* picture() const { return picture_; }
    // The line that says the assignment could not be read or saved; hidden otherwise.
    QLabel* problemLabel() const { return problem_; }
    QWidget* panel() const { return panel_; }
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* settingGroup(int setting, QWidget* parent);

    sdk::ThemeEnvironment& theme_;
    sdk::BundlePtr bundle_;
    OSDControlPageModel model_;
    std::array<std::vector<OSDDropdownOption>, 2> options_;
    std::array<GeneralDropdownView*, 2> dropdowns_{};
    std::vector<sdk::Connection> connections_;
    AccessoryPicture* picture_ = nullptr;
    QWidget* panel_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace lumora::calibration
