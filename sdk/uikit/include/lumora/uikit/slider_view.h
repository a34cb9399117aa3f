#pragma once

#include <QWidget>

#include "lumora/uikit/arrow_shape_button_style.h"
#include "lumora/uikit/slider_view_model.h"
#include "lumora/uikit/themed_button.h"

namespace lumora::sdk {

class SliderTrackView;
class ThemeEnvironment;

// A 36 x 36 button drawn by ArrowShapeButtonStyle.
class ArrowShapeButton : public ThemedButton {
public:
    ArrowShapeButton(ThemeEnvironment& theme, ArrowDirection direction, QWidget* parent);
    ArrowButtonLook currentLook() const { return ArrowShapeButtonStyle(direction_).look(configuration()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArrowDirection direction_;
};

// The kit's slider row, 720 x 36: a left arrow, the 576-point track and a right arrow. No number is
// shown. Main thread only.
class SliderView : public QWidget {
public:
    SliderView(ThemeEnvironment& theme, double minValue, Binding<double> maxValue, bool hasMax,
               Binding<double> value, Binding<double> lastValue, VcpFunc vcpFunc, MonitorHandle deviceHandle,
               QWidget* parent = nullptr);

    SliderViewModel& model() { return model_; }
    ArrowShapeButton* leftArrow() const { return left_; }
    ArrowShapeButton* rightArrow() const { return right_; }
    SliderTrackView* track() const { return track_; }

private:
    SliderViewModel model_;
    ArrowShapeButton* left_;
    SliderTrackView* track_;
    ArrowShapeButton* right_;
};

}  // namespace lumora::sdk
