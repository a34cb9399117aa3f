#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <cstdint>

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::veyra {

struct LayoutPalette;

// The picture of a screen on a layout canvas, as the tiles and the temporary tile draw it: a rounded
// border (radius 8) and, inset by `inset`, the base fill, the tint and the slanted sheen.
void paintScreenPicture(QPainter& painter, const QRectF& tile, double inset, const LayoutPalette& palette,
                        const QColor& border, double borderWidth);

// The screen's number in the middle of the tile (48 points, accent colour) and, for the physical
// screen, the "Main Screen" caption under it, each readable on the tile's sheen.
void paintScreenLabels(QPainter& painter, const QRectF& tile, std::int64_t screenIndex, bool isMainScreen,
                       const sdk::ThemeEnvironment& theme);

}  // namespace lumora::veyra
