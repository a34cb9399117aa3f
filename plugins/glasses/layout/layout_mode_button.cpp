/*
 * Paints a mode button from its style: the style supplies the plate, the colours and the icon, and
 * the button lays out the icon and the title itself.
 */
#include "layout/layout_mode_button.h"

#include <QPainter>

#include "layout/pointing_hand_hover.h"
#include "lumora/uikit/kit_qt.h"

namespace lumora::veyra {

using Style = LayoutModeButtonStyle;

LayoutModeButton::LayoutModeButton(sdk::ThemeEnvironment& theme, const QString& title,
                                   std::unique_ptr<LayoutModeButtonStyle> style, QWidget* parent)
    : ThemedButton(theme, title, parent), style_(std::move(style)), hover_(new PointingHandHover(this)) {
    setFixedSize(sizeHint());
}

// The style must not be null, since painting dereferences it. A repaint is enough, because the
// size comes from constants that are the same for every style.
void LayoutModeButton::setButtonStyle(std::unique_ptr<LayoutModeButtonStyle> style) {
    style_ = std::move(style);
    update();
}

QSize LayoutModeButton::sizeHint() const {
    return QSize(static_cast<int>(Style::kTileWidth), static_cast<int>(Style::kTileHeight));
}

void LayoutModeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const sdk::ButtonLook look = style_->look(configuration(), theme());
    // The title is passed empty so that only the plate is drawn here; the text goes under the icon
    // below.
    sdk::paintButtonLook(painter, look, QString(), QRectF(0, 0, Style::kTileWidth, Style::kTileHeight));

    // The icon over the title, as one column centred in the tile.
    const double columnHeight = Style::kIconTopPadding + Style::kIconSize + Style::kTitleHeight;
    // The column is 9 + 48 + 38 = 95 high, so the icon starts at (104 - 95) / 2 + 9 = 13.5 and the
    // title at 61.5, ending at 99.5.
    const double top = (Style::kTileHeight - columnHeight) / 2 + Style::kIconTopPadding;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QImage icon = sdk::loadKitImage(style_->icon());
    // Without an image the title still keeps its place.
    if (!icon.isNull()) {
        painter.drawImage(
            QRectF((Style::kTileWidth - Style::kIconSize) / 2, top, Style::kIconSize, Style::kIconSize),
            icon);
    }
    painter.setFont(sdk::kitFont(Style::kFontSize));
    painter.setPen(look.textColor ? sdk::toQColor(*look.textColor) : QColor(Qt::white));
    painter.drawText(QRectF((Style::kTileWidth - Style::kTitleWidth) / 2, top + Style::kIconSize,
                            Style::kTitleWidth, Style::kTitleHeight),
                     Qt::AlignCenter | Qt::TextWordWrap, text());
}

}  // namespace lumora::veyra
