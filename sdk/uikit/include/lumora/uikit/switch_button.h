#pragma once

#include "lumora/uikit/switch_button_style.h"
#include "lumora/uikit/themed_button.h"

namespace lumora::sdk {

// The suite's on/off switch as a button: a click reaches the caller's action (connect to clicked()),
// which flips its value and hands the new value back with setButtonState(). The widget is the row:
// the switch (52 points wide in the Qor look, whose track reaches 6 points past the 40-point frame)
// and, where the look has it, the "ON"/"OFF" text beside it. Main thread only.
class SwitchButton : public ThemedButton {
public:
    SwitchButton(ThemeEnvironment& theme, bool buttonState, bool showOnOffText, QWidget* parent = nullptr);

    void setButtonState(bool on);
    const SwitchButtonStyle& style() const { return style_; }
    SwitchLook currentLook() const { return style_.look(configuration(), theme()); }
    // Where the 40 x 20 layout frame lies in the widget.
    QRectF switchFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateSize();

    SwitchButtonStyle style_;
    Connection sizeConnection_;
};

}  // namespace lumora::sdk
