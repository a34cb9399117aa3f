/*
 * Draws a row of fixed-size tabs and the line beneath them, with colours read from the theme at
 * each paint. A theme change therefore needs only a repaint, which each widget requests through
 * its own connection. The strip places and parents its tabs, while reacting to clicks and keeping
 * a single tab checked is left to the owner.
 */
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
    // Zero skips the drawing; a checked tab gets 2, filling the strip from y = 46 to 48.
    if (const int underline = underlineHeight()) {
        painter.fillRect(QRectF(0, kHeight - underline, kWidth, underline),
                         sdk::toQColor(theme_.themedColor(sdk::ColorAsset::brandPrimary)));
    }
}

TabStrip::TabStrip(sdk::ThemeEnvironment& theme, int height, QWidget* parent)
    : QWidget(parent), theme_(theme) {
    setFixedSize(968, height);
    themeConnection_ = theme_.observe([this] { update(); });
}

TabButton* TabStrip::addTab(const QString& title) {
    auto* button = new TabButton(theme_, title, this);
    // Tabs are placed by their count: the third starts at x = 240, and eight take up 960 of the
    // strip's 968.
    button->move(tabs_++ * TabButton::kWidth, 0);
    return button;
}

void TabStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1),
                     sdk::toQColor(theme_.themedColor(sdk::ColorAsset::cardBorderColor)));
}

}  // namespace lumora::veyra
