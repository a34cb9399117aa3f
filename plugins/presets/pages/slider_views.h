#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "lumora/contract/observable.h"
#include "lumora/uikit/color.h"
#include "pages/slider_row_model.h"

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::presets {

class CustomText;

// A slider track of the cards, themed (fill and knob by the look) or RGB (fill and knob colours from
// the row). The drag math is the kit's SliderTrackModel; this widget draws the bar and the knob and
// turns pointer drags on the knob, and presses on the bar beside it, into the model's drag calls, and
// the kit's slider keys into its key steps. It takes the focus from Tab and a click. The widget reaches
// SliderRowGeometry::kMaxKnobFrame / 2 past the bar on either side so the knob is never clipped.
// Main thread only.
class SliderTrackWidget : public QWidget {
public:
    static constexpr double kOverhang = SliderRowGeometry::kMaxKnobFrame / 2;
    static constexpr double kThickness = 4;

    SliderTrackWidget(sdk::ThemeEnvironment& theme, SliderTrackKind kind,
                      std::unique_ptr<sdk::SliderTrackModel> model, sdk::Color knobColor,
                      std::vector<sdk::Color> gradientColors, double frameHeight, QWidget* parent = nullptr);
    ~SliderTrackWidget() override;

    sdk::SliderTrackModel& model() { return *model_; }
    SliderTrackKind kind() const { return kind_; }
    KnobGeometry knob() const;
    bool isKnobHovered() const { return hovered_; }
    // The knob's centre in widget coordinates.
    QPointF knobCentre() const;
    double barLeft() const { return kOverhang; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool onKnob(const QPointF& point) const;
    // On the bar, or within the knob's reach of it.
    bool onBar(const QPointF& point) const;
    // The knob as the focus ring surrounds it, in widget coordinates.
    QRectF knobBox() const;

    sdk::ThemeEnvironment& theme_;
    SliderTrackKind kind_;
    std::unique_ptr<sdk::SliderTrackModel> model_;
    sdk::Color knobColor_;
    std::vector<sdk::Color> gradientColors_;
    bool hovered_ = false;
    bool dragging_ = false;
    sdk::Connection themeConnection_;
};

// One slider row of a card, 430 wide: its title (shown as written), the track and the value text.
// It follows the setting: hidden while the setting is, its track disabled by sliderTrackDisabled,
// the track replaced when the look changes its kind. Assistive technology meets the track as a slider
// named by the title, its value the value text. Main thread only.
class CardSliderItemView : public QWidget {
public:
    CardSliderItemView(sdk::ThemeEnvironment& theme, sdk::Published<SettingValue>& setting, double height,
                       std::string column1Text, double minValue, double multiplier, bool isRGBslider,
                       sdk::Color knobColor, std::vector<sdk::Color> gradientColors, sdk::VcpFunc vcpFunc,
                       sdk::LumoraDevicePtr device, QWidget* parent = nullptr);
    ~CardSliderItemView() override;

    SliderTrackWidget* track() const { return track_; }
    QString valueText() const;
    // The heading the row stands under ("Gain:", "Offset:"), which tells rows of one title apart for
    // assistive technology: the track's name is the heading and the title.
    void setHeading(const QString& heading) { heading_ = heading; }

private:
    void buildTrack();
    void refresh();

    sdk::ThemeEnvironment& theme_;
    sdk::Published<SettingValue>& setting_;
    double height_;
    double minValue_;
    double multiplier_;
    bool isRGBslider_;
    sdk::Color knobColor_;
    std::vector<sdk::Color> gradientColors_;
    sdk::VcpFunc vcpFunc_;
    sdk::LumoraDevicePtr device_;
    QString heading_;
    CustomText* title_ = nullptr;
    CustomText* value_ = nullptr;
    SliderTrackWidget* track_ = nullptr;
    SliderTrackKind trackKind_ = SliderTrackKind::none;
    sdk::Connection settingConnection_;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::presets
