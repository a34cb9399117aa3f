#pragma once

#include "lumora/uikit/button_styles.h"

namespace lumora::veyra {

// The capsule buttons of the ratio bars: the label alone, or over a rounded fill when selected; a
// disabled button keeps the fill of its selection and shows the disabled label colour. Pressing
// changes nothing.
class CapsuleButtonStyle : public sdk::ButtonStyle {
public:
    static constexpr double kCornerRadius = 16;
    static constexpr double kFontSize = 13;

    CapsuleButtonStyle(double widthPoints, double heightPoints, bool isSelected)
        : width(widthPoints), height(heightPoints), selected(isSelected) {}
    sdk::ButtonLook look(const sdk::ButtonConfiguration& configuration,
                         const sdk::ThemeEnvironment& theme) const override;

    double width;
    double height;
    bool selected;
};

}  // namespace lumora::veyra
