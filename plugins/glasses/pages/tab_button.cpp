#include "pages/tab_button.h"

#include <QPainter>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::veyra {

TabButton::TabButton(sdk::ThemeEnvironment& theme, const QString& title, QWidget* parent)
    : QAbstractButton(parent), theme_(theme) {
    setText(title);
    setCheckable(true);
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    themeConnection_ = theme_.observe([this] { update(); });
}

QColor TabButton::titleColor() const {
    return sdk::toQColor(
        theme_.themedColor(isChecked() ? sdk::ColorAsset::brandPrimary : sdk::ColorAsset::basicPrimary));
}

void TabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(sdk::kitFont(14));
    painter.setPen(titleColor());
    painter.drawText(QRectF(0, 0, kWidth, kHeight), Qt::AlignCenter | Qt::TextWordWrap, text());
    if (const int underline = underlineHeight()) {
        painter.fillRect(QRectF(0, kHeight - underline, kWidth, underline),
                         sdk::toQColor(theme_.themedColor(sdk::ColorAsset::brandPrimary)));
    }
}

}  // namespace lumora::veyra
