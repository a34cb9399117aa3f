/*
 * Draws a button whose appearance comes from a replaceable ButtonStyle. The style makes a look
 * from the button's current state and theme, and that look sets the fixed size, shapes the focus
 * ring and is what gets painted.
 */
#include "lumora/uikit/kit_button.h"

#include <QPainter>
#include <cmath>

#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_qt.h"

namespace lumora::sdk {

KitButton::KitButton(ThemeEnvironment& theme, const QString& label, std::unique_ptr<ButtonStyle> style,
                     QWidget* parent)
    : ThemedButton(theme, label, parent), style_(std::move(style)) {
    updateSize();
    // Only `this` is captured, so the ring takes its shape from the style held when it is asked
    // for, not from the one given at construction.
    setFocusRingShape(*this, [this] {
        const ButtonLook look = currentLook();
        return FocusRingShape{QRectF(look.padding, look.padding, look.width, look.height), look.cornerRadius};
    });
}

void KitButton::setButtonStyle(std::unique_ptr<ButtonStyle> style) {
    style_ = std::move(style);
    updateSize();
    update();
}

ButtonLook KitButton::currentLook() const { return style_->look(configuration(), theme()); }

QSize KitButton::sizeHint() const {
    const ButtonLook look = currentLook();
    // Padding counts on both sides and fractions round up: 90.5 wide with padding 4 gives 98.5, so
    // 99.
    return QSize(static_cast<int>(std::ceil(look.width + 2 * look.padding)),
                 static_cast<int>(std::ceil(look.height + 2 * look.padding)));
}

void KitButton::updateSize() { setFixedSize(sizeHint()); }

void KitButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintButtonLook(painter, currentLook(), text(), QRectF(rect()));
}

}  // namespace lumora::sdk
