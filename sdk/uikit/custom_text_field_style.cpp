/*
 * Chooses a text field's colours and visible parts from its state; for the border, being disabled
 * outranks a failed check, which outranks hover.
 */
#include "lumora/uikit/custom_text_field_style.h"

namespace lumora::sdk {

TextFieldLook CustomTextFieldStyle::look(bool isEnabled, bool isHovered, bool isFocused) const {
    TextFieldLook look;
    if (!isEnabled) {
        look.border = Color::rgb(115, 116, 123, 0.4);
    } else if (!inputCheckFlag) {
        look.border = Color::rgb(255, 75, 75);
    } else if (isHovered) {
        look.border = Color::rgb(252, 217, 175);
    } else {
        look.border = Color::rgb(115, 116, 123);
    }
    look.text = isEnabled ? Color::white() : Color::white().withOpacity(0.2);
    look.showsClearButton = isFocused;
    // Independent of isEnabled, so a disabled field keeps its message beside the grey border.
    look.showsErrorMessage = !inputCheckFlag;
    return look;
}

}  // namespace lumora::sdk
