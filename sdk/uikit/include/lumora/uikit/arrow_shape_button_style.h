#pragma once

#include "lumora/uikit/arrow_shape.h"
#include "lumora/uikit/button_look.h"
#include "lumora/uikit/color.h"

namespace lumora::sdk {

// What an arrow button draws: a rounded 36 x 36 box (clear at rest) with a 1-point border and the
// chevron stroked 1 point wide in an 8 x 16 frame at its centre. Fixed colours, the same in every look.
struct ArrowButtonLook {
    static constexpr double kSize = 36;
    static constexpr double kCornerRadius = 4;
    static constexpr double kChevronWidth = 8;
    static constexpr double kChevronHeight = 16;

    Color background;
    Color border;
    Color chevron;
    ArrowShape shape{ArrowDirection::left};
};

// The slider's arrow buttons; the button's label is not drawn.
class ArrowShapeButtonStyle {
public:
    explicit ArrowShapeButtonStyle(ArrowDirection arrow) : direction(arrow) {}

    ArrowButtonLook look(const ButtonConfiguration& configuration) const;

    ArrowDirection direction;
};

}  // namespace lumora::sdk
