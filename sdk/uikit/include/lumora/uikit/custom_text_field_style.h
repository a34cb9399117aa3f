#pragma once

#include <functional>
#include <string>

#include "lumora/uikit/color.h"

namespace lumora::sdk {

// What the decorated text field draws: fixed colours only, no theme.
struct TextFieldLook {
    static constexpr double kFontSize = 14;
    static constexpr double kTextInset = 40;  // the text area is this much narrower than the field
    static constexpr double kLeadingPadding = 12;
    static constexpr double kCornerRadius = 5;
    static constexpr double kClearButtonWidth = 24;
    static constexpr double kClearButtonFontSize = 16;
    static constexpr double kErrorGap = 20;  // the message's top lies this far below the field

    Color border;
    Color text;
    Color tint = Color::rgb(205, 172, 131);
    bool showsClearButton = false;
    bool showsErrorMessage = false;
    Color errorMessage = Color::rgb(255, 75, 75);
};

// The kit's text field look: a rounded border, white text, a clear button while focused and a red
// border and message while the caller reports the input as invalid. Checks nothing itself.
class CustomTextFieldStyle {
public:
    CustomTextFieldStyle(double widthPoints, double heightPoints, std::function<void()> action,
                         bool inputValid, std::string errorMessage, bool editable)
        : width(widthPoints),
          height(heightPoints),
          buttonAction(std::move(action)),
          inputCheckFlag(inputValid),
          inputCheckErrorMessage(std::move(errorMessage)),
          isEditable(editable) {}

    TextFieldLook look(bool isEnabled, bool isHovered, bool isFocused) const;

    double width;
    double height;
    std::function<void()> buttonAction;  // what the clear button runs
    bool inputCheckFlag;                 // false: the input is invalid
    std::string inputCheckErrorMessage;  // shown verbatim while invalid
    bool isEditable;                     // kept; the drawing does not depend on it
};

}  // namespace lumora::sdk
