#pragma once

#include <memory>

#include "layout/layout_mode_button_style.h"
#include "lumora/uikit/themed_button.h"

namespace lumora::veyra {

class PointingHandHover;

// A mode button of the Virtual Screen Setting page, drawn by LayoutModeButtonStyle: the tile, the
// mode's icon and its title; the pointing hand shows while the pointer is over it. Main thread only.
class LayoutModeButton : public sdk::ThemedButton {
public:
    LayoutModeButton(sdk::ThemeEnvironment& theme, const QString& title,
                     std::unique_ptr<LayoutModeButtonStyle> style, QWidget* parent = nullptr);

    // The page hands in a new style when the selection or the look's icons change.
    void setButtonStyle(std::unique_ptr<LayoutModeButtonStyle> style);
    const LayoutModeButtonStyle& buttonStyle() const { return *style_; }
    PointingHandHover& hover() const { return *hover_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<LayoutModeButtonStyle> style_;
    PointingHandHover* hover_;
};

}  // namespace lumora::veyra
