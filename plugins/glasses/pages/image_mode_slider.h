#pragma once

#include "pages/range_slider.h"

namespace lumora::veyra {

// Which setting an image-mode slider stands for; the drawing does not depend on it.
enum class ImageModeSliderType { brightness = 0, blueLightFilter = 1 };

// The slider of an image-mode card: 394 points of track, whole steps, the value as a whole number
// above the track's trailing end. It reports values through onValueChosen and never stores; while
// disabled it ignores the pointer and draws its disabled colours. Main thread only.
class ImageModeSlider : public RangeSlider {
public:
    static constexpr double kWidth = 394;

    ImageModeSlider(sdk::ThemeEnvironment& theme, QString title, SliderRange range, ImageModeSliderType type,
                    bool showStep, QWidget* parent = nullptr)
        : RangeSlider(theme, SliderSize::imageMode, std::move(title), range, kWidth, showStep, parent),
          type_(type) {}

    ImageModeSliderType imageModeSlderType() const { return type_; }

private:
    const ImageModeSliderType type_;
};

}  // namespace lumora::veyra
