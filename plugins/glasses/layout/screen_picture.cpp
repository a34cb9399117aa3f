#include "layout/screen_picture.h"

#include "layout/layout_palette.h"
#include "layout/layout_shapes.h"
#include "lumora/uikit/kit_qt.h"

namespace lumora::veyra {

void paintScreenPicture(QPainter& painter, const QRectF& tile, double inset, const LayoutPalette& palette,
                        const QColor& border, double borderWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    sdk::strokePath(painter, sdk::roundedRectPath(tile, 8), QPen(border, borderWidth));
    const QRectF inner = tile.adjusted(inset, inset, -inset, -inset);
    painter.fillRect(inner, sdk::toQColor(palette.subWindowBaseFillColor));
    painter.fillRect(inner, sdk::toQColor(palette.subWindowFillColor));
    painter.translate(inner.topLeft());
    painter.fillPath(SlashClipShape{}.path(QRectF(0, 0, inner.width(), inner.height())),
                     sdk::toQColor(palette.subWindowTintColor));
    painter.restore();
}

}  // namespace lumora::veyra
