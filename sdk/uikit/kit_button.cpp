#include "lumora/uikit/kit_button.h"

#include <QPainter>
#include <cmath>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

KitButton::KitButton(ThemeEnvironment& theme, const QString& label, std::unique_ptr<ButtonStyle> style,
                     QWidget* parent)
    : QAbstractButton(parent), theme_(theme), style_(std::move(style)) {
    setText(label);
    setAttribute(Qt::WA_Hover, true);
    setMouseTracking(true);
    themeConnection_ = theme_.observe([this] { update(); });
    updateSize();
}

void KitButton::setButtonStyle(std::unique_ptr<ButtonStyle> style) {
    style_ = std::move(style);
    updateSize();
    update();
}

void KitButton::setHovered(bool hovered) {
    if (hovered_ != hovered) {
        hovered_ = hovered;
        update();
    }
}

ButtonConfiguration KitButton::configuration() const {
    return ButtonConfiguration{isDown(), isEnabled(), hovered_};
}

ButtonLook KitButton::currentLook() const { return style_->look(configuration(), theme_); }

QSize KitButton::sizeHint() const {
    const ButtonLook look = currentLook();
    return QSize(static_cast<int>(std::ceil(look.width + 2 * look.padding)),
                 static_cast<int>(std::ceil(look.height + 2 * look.padding)));
}

void KitButton::updateSize() {
    setFixedSize(sizeHint());
    updateGeometry();
}

void KitButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintButtonLook(painter, currentLook(), text(), QRectF(rect()));
}

void KitButton::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void KitButton::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

}  // namespace lumora::sdk
