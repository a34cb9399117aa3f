#pragma once

#include "lumora/contract/bundle.h"
#include "lumora/uikit/themed_button.h"
#include "mode.h"

namespace lumora::calibration {

// One calibration-mode card: the mode's icon, a divider, its title and a round selection indicator,
// coloured by the look, the pointer's hover and the selection. Pressing shows no look of its own; the
// tap is the page's. GUI thread.
class ColorCalibrationModeButton : public sdk::ThemedButton {
public:
    static constexpr int kHeight = 118;  // the 48-point row and 35 above and below

    ColorCalibrationModeButton(sdk::ThemeEnvironment& theme, Mode mode, ThemeManager look,
                               sdk::BundlePtr bundle, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The card's title: the mode-detail title, the mode's name + " Mode"; empty for a mode without one.
    QString title() const;
    // The colours this state draws with.
    ModeButtonColors colors() const { return modeButtonColors(look_, isHovered(), selected_); }

    QSize sizeHint() const override { return {300, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mode mode_;
    ThemeManager look_;
    sdk::BundlePtr bundle_;
    bool selected_ = false;
};

}  // namespace lumora::calibration
