#pragma once

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <array>

namespace lumora::veyra {

// A plus sign of two bars across a rectangle; the bars start at 0, not at the rectangle's origin.
struct CrossShape {
    double thickness = 0;

    // The horizontal bar, then the vertical one.
    std::array<QRectF, 2> bars(const QRectF& rect) const;
    QPainterPath path(const QRectF& rect) const;
};

// The left part of a rectangle cut by a slanted edge from 60 % of its width at the top to 40 % at
// the bottom: the sheen of the layout tiles.
struct SlashClipShape {
    QPolygonF points(const QRectF& rect) const;
    QPainterPath path(const QRectF& rect) const;
};

}  // namespace lumora::veyra
