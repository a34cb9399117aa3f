#pragma once

#include "lumora/uikit/checkbox_style.h"
#include "lumora/uikit/themed_button.h"

namespace lumora::sdk {

// A button drawn as a check box and its label (CheckboxButtonStyle). The caller toggles its own state
// in the button's action and hands the new state back with setCheckState.
class CheckboxButton : public ThemedButton {
public:
    CheckboxButton(ThemeEnvironment& theme, const QString& label, CheckboxState state,
                   QWidget* parent = nullptr);

    void setCheckState(CheckboxState state);
    CheckboxState checkState() const { return style_.checkState; }
    CheckboxLook currentLook() const { return style_.look(configuration(), theme()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CheckboxButtonStyle style_;
};

}  // namespace lumora::sdk
