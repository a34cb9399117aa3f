#pragma once

#include <optional>

#include "lumora/uikit/button_look.h"
#include "lumora/uikit/kit_palette.h"

namespace lumora::sdk {

class ThemeEnvironment;

// A way of drawing a button: given the button's flags and the current look, what to draw. Styles
// are plain values; the button that uses one keeps the hover flag.
class ButtonStyle {
public:
    virtual ~ButtonStyle() = default;
    virtual ButtonLook look(const ButtonConfiguration& configuration,
                            const ThemeEnvironment& theme) const = 0;
};

// The main action button: rounded and coloured by the look table's primary-button roles, or in the
// Qor look a gradient box with a square frame and corner marks.
class PrimaryButtonStyle : public ButtonStyle {
public:
    PrimaryButtonStyle(double widthPoints, double heightPoints, double fontPoints)
        : width(widthPoints), height(heightPoints), fontSize(fontPoints) {}
    ButtonLook look(const ButtonConfiguration& configuration, const ThemeEnvironment& theme) const override;

    double width;
    double height;
    double fontSize;
};

// A fixed 96 x 24 outlined button with 10 points of padding; draws nothing when disabled.
class PrimaryButton : public ButtonStyle {
public:
    ButtonLook look(const ButtonConfiguration& configuration, const ThemeEnvironment& theme) const override;
};

// The less prominent action button; its themed outline shows only at rest and while pressed.
class SecondaryButtonStyle : public ButtonStyle {
public:
    SecondaryButtonStyle(double widthPoints, double heightPoints, double fontPoints)
        : width(widthPoints), height(heightPoints), fontSize(fontPoints) {}
    ButtonLook look(const ButtonConfiguration& configuration, const ThemeEnvironment& theme) const override;

    double width;
    double height;
    double fontSize;
};

// A secondary button that can stand for the current choice; the selection shows only at rest and
// not at all in the Qor look.
class SecondaryButtonStyleType2 : public ButtonStyle {
public:
    SecondaryButtonStyleType2(double widthPoints, double heightPoints, double fontPoints,
                              std::optional<bool> selected)
        : width(widthPoints), height(heightPoints), fontSize(fontPoints), isSelected(selected) {}
    ButtonLook look(const ButtonConfiguration& configuration, const ThemeEnvironment& theme) const override;

    double width;
    double height;
    double fontSize;
    std::optional<bool> isSelected;
};

enum class DialogButtonType { primary, secondary };

// The buttons of the kit's dialogs: the primary or secondary look with a fixed 16-point label.
class DialogButtonStyle : public ButtonStyle {
public:
    DialogButtonStyle(DialogButtonType buttonType, double widthPoints, double heightPoints)
        : type(buttonType), width(widthPoints), height(heightPoints) {}
    ButtonLook look(const ButtonConfiguration& configuration, const ThemeEnvironment& theme) const override;

    DialogButtonType type;
    double width;
    double height;
    QorButtonColors qor;  // the Qor look's colours, as fields of the style
};

}  // namespace lumora::sdk
