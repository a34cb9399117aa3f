#pragma once

#include <QAbstractButton>

#include "lumora/contract/observable.h"
#include "lumora/uikit/button_look.h"

namespace lumora::sdk {

class ThemeEnvironment;

// What the kit's buttons share: the theme they read on every paint (and redraw on when it changes),
// and the hover flag, which follows the pointer also while the button is disabled. A disabled button
// runs no action. Like every button it takes the focus from Tab and a click, and Space presses it;
// the kit's focus ring shows around it (focus_ring.h). Main thread only.
class ThemedButton : public QAbstractButton {
public:
    ThemedButton(ThemeEnvironment& theme, const QString& label, QWidget* parent);

    ThemeEnvironment& theme() const { return theme_; }

    bool isHovered() const { return hovered_; }
    // What the pointer tracking sets; public so that a gallery can show the hovered look.
    void setHovered(bool hovered);

    // The pressed, enabled and hover flags as the styles take them.
    ButtonConfiguration configuration() const { return ButtonConfiguration{isDown(), isEnabled(), hovered_}; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ThemeEnvironment& theme_;
    bool hovered_ = false;
    Connection themeConnection_;
};

}  // namespace lumora::sdk
