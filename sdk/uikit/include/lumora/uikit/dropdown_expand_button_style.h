#pragma once

#include <optional>

#include "lumora/contract/bundle.h"
#include "lumora/contract/theme_key.h"
#include "lumora/uikit/button_look.h"
#include "lumora/uikit/color.h"

namespace lumora::sdk {

class ThemeEnvironment;

// What one row of an open dropdown draws: its background over the whole row, the label at the leading
// edge and, for the selected row in the Velmor look, a checkmark at the trailing edge.
struct DropdownRowLook {
    static constexpr double kFontSize = 12;
    static constexpr double kLabelPadding = 16;
    static constexpr double kCheckmarkPadding = 8;

    double width = 0;
    double height = 0;
    Color labelColor;
    Color backgroundColor;
    std::optional<ImageRef> checkmark;
};

// One row of a dropdown's list; a selected row keeps its look under the pointer and while pressed.
class DropdownExpandButtonStyle {
public:
    DropdownExpandButtonStyle(double widthPoints, double heightPoints, bool selected, BundlePtr resources)
        : width(widthPoints), height(heightPoints), isSelected(selected), bundle(std::move(resources)) {}

    DropdownRowLook look(const ButtonConfiguration& configuration, const ThemeEnvironment& theme) const;

    double width;
    double height;
    bool isSelected;
    BundlePtr bundle;  // where the checkmark is looked up; none: the SDK's own bundle
};

}  // namespace lumora::sdk
