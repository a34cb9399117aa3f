#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "lumora/contract/observable.h"
#include "lumora/uikit/slider_track_model.h"

namespace lumora::sdk {

class ThemeEnvironment;
class SliderKnobView;

// The slider key a key press means: the arrows a step (left and down lower), Page Up and Page Down a
// page, Home and End the ends; none for any other key, or with Control, Alt or Meta held.
std::optional<SliderKey> sliderKeyOf(const QKeyEvent& event);

// The kit's horizontal value slider: the bar, the filled stretch up to the knob and the knob that the
// user drags. The widget reaches half a knob past its frame on each side (kOverhang) so that the knob
// at either end is not clipped; the frame of sliderFullWidth x sliderHeight starts at kOverhang.
// Main thread only.
class SliderTrackView : public QWidget {
public:
    static constexpr double kOverhang = SliderTrackModel::kKnobDiameter / 2;

    SliderTrackView(ThemeEnvironment& theme, Binding<double> sliderValue, Binding<double> lastSliderValue,
                    double minValue, Binding<double> maxValue, bool hasMax, double sliderWidth,
                    double sliderHeight, double sliderFullWidth, VcpFunc vcpFunc, MonitorHandle deviceHandle,
                    QWidget* parent = nullptr);
    // Drives a model that someone else keeps (the slider row's).
    SliderTrackView(ThemeEnvironment& theme, SliderTrackModel& model, QWidget* parent = nullptr);
    ~SliderTrackView() override;

    SliderTrackModel& model() { return model_; }
    SliderKnobView* knob() const { return knob_; }
    // The bar's leading edge in widget coordinates.
    double barLeft() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeKnob();

    ThemeEnvironment& theme_;
    std::unique_ptr<SliderTrackModel> ownModel_;
    SliderTrackModel& model_;
    SliderKnobView* knob_;
    Connection themeConnection_;
};

// The slider's 34 x 34 knob, which carries the drag. Internal to the kit; public for the gallery.
class SliderKnobView : public QWidget {
public:
    SliderKnobView(SliderTrackModel& model, std::function<double(double)> toBar, QWidget* parent);

    bool isHovered() const { return hovered_; }
    void setHovered(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SliderTrackModel& model_;
    std::function<double(double)> toBar_;  // the pointer's x in the knob to its distance along the bar
    bool hovered_ = false;
};

}  // namespace lumora::sdk
