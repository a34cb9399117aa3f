#pragma once

#include <array>

#include "lumora/uikit/button_look.h"
#include "lumora/uikit/color.h"
#include "lumora/uikit/geometry.h"

namespace lumora::sdk {

class ThemeEnvironment;

enum class CheckboxState { checked, unchecked, partialChecked };

inline constexpr std::array<CheckboxState, 3> kAllCheckboxStates = {
    CheckboxState::checked, CheckboxState::unchecked, CheckboxState::partialChecked};

// The open check-mark path in a rectangle: top-left, down to bottom-left, across to bottom-right.
struct CheckmarkShape {
    std::array<Point, 3> path(double x, double y, double width, double height) const {
        return {{{x, y}, {x, y + height}, {x + width, y + height}}};
    }
};

// The colours of one drawing of a check box.
struct CheckboxLook {
    CheckboxState state;
    Color label;
    Color box;     // the fill of a checked or partly checked box, the outline of an unchecked one
    Color symbol;  // the check mark and the dash
};

// A small 20 x 20 box followed by the button's label; the caller chooses the state and builds the
// style anew when it changes.
class CheckboxButtonStyle {
public:
    explicit CheckboxButtonStyle(CheckboxState state) : checkState(state) {}
    CheckboxLook look(const ButtonConfiguration& configuration, const ThemeEnvironment& theme) const;

    static constexpr double kBoxSize = 20;
    static constexpr double kLabelSpacing = 12;
    static constexpr double kFontSize = 16;

    CheckboxState checkState;
};

}  // namespace lumora::sdk
