#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace lumora::veyra {

struct LayoutPalette;

// The picture of a screen on a layout canvas, as the tiles and the temporary tile draw it: a rounded
// border (radius 8) and, inset by `inset`, the base fill, the tint and the slanted sheen.
void paintScreenPicture(QPainter& painter, const QRectF& tile, double inset, const LayoutPalette& palette,
                        const QColor& border, double borderWidth);

}  // namespace lumora::veyra
