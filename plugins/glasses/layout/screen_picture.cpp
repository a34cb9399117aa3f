/*
 * Paints a screen's tile in two independent passes, the picture first and the labels over it. Both
 * work in the painter's current coordinates and put its state back afterwards, so a caller can go
 * on drawing.
 */
#include "layout/screen_picture.h"

#include <QFontMetricsF>

#include "layout/layout_palette.h"
#include "layout/layout_shapes.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"

namespace lumora::veyra {

void paintScreenPicture(QPainter& painter, const QRectF& tile, double inset, const LayoutPalette& palette,
                        const QColor& border, double borderWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    sdk::strokePath(painter, sdk::roundedRectPath(tile, 8), QPen(border, borderWidth));
    // The inset is taken from every side: a 100 x 60 tile with an inset of 4 leaves 92 x 52.
    const QRectF inner = tile.adjusted(inset, inset, -inset, -inset);
    painter.fillRect(inner, sdk::toQColor(palette.subWindowBaseFillColor));
    painter.fillRect(inner, sdk::toQColor(palette.subWindowFillColor));
    // The sheen's path is built from a zero origin, so the origin moves to the inner corner first;
    // the fills above need the unmoved one.
    painter.translate(inner.topLeft());
    painter.fillPath(SlashClipShape{}.path(QRectF(0, 0, inner.width(), inner.height())),
                     sdk::toQColor(palette.subWindowTintColor));
    painter.restore();
}

void paintScreenLabels(QPainter& painter, const QRectF& tile, std::int64_t screenIndex, bool isMainScreen,
                       const sdk::ThemeEnvironment& theme) {
    const LayoutPalette& palette = layoutPalette(theme);
    painter.save();
    painter.setPen(readableOnTile(theme, palette.subWindowAccentColor));
    painter.setFont(sdk::kitFont(48));
    const QRectF number(tile.center().x() - 28, tile.center().y() - 28, 56, 56);
    painter.drawText(number, Qt::AlignCenter, QString::number(screenIndex));
    if (isMainScreen) {
        painter.setPen(readableOnTile(theme, palette.subWindowLabelColor));
        const QFont font = sdk::kitFont(16);
        painter.setFont(font);
        // 60 points of space above one line of text, the whole centred on the tile: the line's
        // middle lies 30 points below the tile's centre.
        const double line = QFontMetricsF(font).height();
        const QRectF caption(tile.left(), tile.center().y() + 30 - line / 2, tile.width(), line);
        painter.drawText(caption, Qt::AlignHCenter | Qt::AlignVCenter,
                         sdk::toQString(sdk::kitText("Main Screen")));
    }
    painter.restore();
}

}  // namespace lumora::veyra
