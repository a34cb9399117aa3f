#pragma once

#include <optional>

#include "lumora/contract/bundle.h"
#include "lumora/contract/theme_key.h"
#include "lumora/uikit/button_look.h"
#include "lumora/uikit/color.h"

namespace lumora::sdk {

class ThemeEnvironment;

// What the dropdown's head draws in one state: a rounded box (outline, then fill over it), the label
// at the leading edge, the arrow at the trailing edge and, in the Qor look, four corner arcs.
struct DropdownHeadLook {
    static constexpr double kFontSize = 14;
    static constexpr double kLabelPadding = 12;
    static constexpr double kArrowPadding = 12;
    static constexpr double kCornerRadius = 4;
    static constexpr double kArcRadius = 4;

    double width = 0;
    double height = 0;
    Color labelColor;
    Color borderColor;
    Color fillColor;
    std::optional<Color> cornerArcColor;
    ImageRef arrow;
};

// The head of a dropdown: the always visible button with the current choice and an arrow. Built anew
// whenever the open flag changes, so it shows the flag it was made with.
class DropdownMainButtonStyle {
public:
    DropdownMainButtonStyle(double widthPoints, double heightPoints, bool dropdownVisible,
                            BundlePtr resources, bool modelTitleOnly)
        : width(widthPoints),
          height(heightPoints),
          isDropdownVisible(dropdownVisible),
          bundle(std::move(resources)),
          isModelTitleOnly(modelTitleOnly) {}

    DropdownHeadLook look(const ButtonConfiguration& configuration, const ThemeEnvironment& theme) const;

    double width;
    double height;
    bool isDropdownVisible;
    BundlePtr bundle;  // where the arrows are looked up; none: the SDK's own bundle
    bool isModelTitleOnly;
};

}  // namespace lumora::sdk
