#include "pages/custom_text.h"

#include <QPainter>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::presets {

CustomText::CustomText(sdk::ThemeEnvironment& theme, QString text, Qt::Alignment alignment, QWidget* parent,
                       bool bold)
    : QWidget(parent), theme_(theme), text_(std::move(text)), alignment_(alignment), bold_(bold) {
    themeConnection_ = theme_.observe([this] { update(); });
    const QFontMetrics metrics(sdk::kitFont(kFontSize));
    setMinimumSize(metrics.horizontalAdvance(text_), metrics.height());
}

void CustomText::setLook(double fontSize, sdk::ColorAsset role) {
    fontSize_ = fontSize;
    role_ = role;
    const QFontMetrics metrics(sdk::kitFont(fontSize_));
    setMinimumSize(metrics.horizontalAdvance(text_), metrics.height());
    update();
}

void CustomText::setText(const QString& text) {
    if (text != text_) {
        text_ = text;
        update();
    }
}

void CustomText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = sdk::kitFont(fontSize_);
    font.setBold(bold_);
    painter.setFont(font);
    painter.setPen(sdk::toQColor(theme_.themedColor(role_)));
    painter.drawText(QRectF(contentsRect()), alignment_ | Qt::AlignVCenter, text_);
}

}  // namespace lumora::presets
