/*
 * Paints one line of text in the kit's font, with the colour looked up from the theme at each
 * paint. Changes to look or elision adjust the minimum size and request a repaint, and a theme
 * change requests a repaint alone.
 */
#include "pages/custom_text.h"

#include <QPainter>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::presets {

CustomText::CustomText(sdk::ThemeEnvironment& theme, QString text, Qt::Alignment alignment, QWidget* parent,
                       bool bold)
    : QWidget(parent), theme_(theme), text_(std::move(text)), alignment_(alignment), bold_(bold) {
    themeConnection_ = theme_.observe([this] { update(); });
    updateMinimumSize();
}

// Measuring and painting both use this font, so the reserved width fits what is drawn.
QFont CustomText::textFont() const {
    QFont font = sdk::kitFont(fontSize_);
    font.setBold(bold_);
    return font;
}

// An elided text asks for no width but still reserves its line height.
void CustomText::updateMinimumSize() {
    const QFontMetrics metrics(textFont());
    setMinimumSize(elides_ ? 0 : metrics.horizontalAdvance(text_), metrics.height());
}

void CustomText::setLook(double fontSize, sdk::ColorAsset role) {
    fontSize_ = fontSize;
    role_ = role;
    updateMinimumSize();
    update();
}

void CustomText::setElided(bool elides) {
    elides_ = elides;
    // The frame decides the width: the text no longer asks for its own.
    setMinimumWidth(elides ? 0 : QFontMetrics(textFont()).horizontalAdvance(text_));
    update();
}

void CustomText::setText(const QString& text) {
    // Setting the same text again costs no repaint.
    if (text != text_) {
        text_ = text;
        update();
    }
}

void CustomText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = textFont();
    painter.setFont(font);
    painter.setPen(sdk::toQColor(theme_.themedColor(role_)));
    const QRect box = contentsRect();
    // Vertical centring is added here, so callers choose the horizontal alignment. Eliding uses
    // the current width and therefore follows a resize.
    painter.drawText(QRectF(box), alignment_ | Qt::AlignVCenter,
                     elides_ ? QFontMetrics(font).elidedText(text_, Qt::ElideRight, box.width()) : text_);
}

}  // namespace lumora::presets
