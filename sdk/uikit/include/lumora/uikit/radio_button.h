#pragma once

#include "lumora/uikit/radio_button_style.h"
#include "lumora/uikit/themed_button.h"

namespace lumora::sdk {

// One choice of a group, drawn by RadioButtonStyle: the indicator, then the label. The caller selects
// the choice in its clicked() action and hands the new state back with setToggled(). Main thread only.
class RadioButton : public ThemedButton {
public:
    RadioButton(ThemeEnvironment& theme, const QString& label, bool toggled,
                std::optional<Binding<bool>> isHovered, std::optional<Binding<bool>> isPressed,
                QWidget* parent = nullptr);

    void setToggled(bool toggled);
    const RadioButtonStyle& style() const { return style_; }
    RadioLook currentLook() const { return style_.look(isEnabled(), theme()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    RadioButtonStyle style_;
    std::vector<Connection> bindingConnections_;
};

}  // namespace lumora::sdk
