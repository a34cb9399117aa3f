/*
 * Turns a rectangle into the outlines of a plus sign and of a slanted sheen; each path is built
 * from the same bars or points that callers can also ask for alone.
 */
#include "layout/layout_shapes.h"

namespace lumora::veyra {

std::array<QRectF, 2> CrossShape::bars(const QRectF& rect) const {
    const QPointF centre = rect.center();
    // A 20 x 20 rectangle at the origin with thickness 4 gives (0, 8, 20, 4) and (8, 0, 4, 20).
    return {QRectF(0, centre.y() - thickness / 2, rect.width(), thickness),
            QRectF(centre.x() - thickness / 2, 0, thickness, rect.height())};
}

QPainterPath CrossShape::path(const QRectF& rect) const {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);  // the crossing square stays filled
    for (const QRectF& bar : bars(rect)) {
        path.addRect(bar);
    }
    return path;
}

QPolygonF SlashClipShape::points(const QRectF& rect) const {
    const double w = rect.width();
    const double h = rect.height();
    return QPolygonF({QPointF(0, 0), QPointF(0.6 * w, 0), QPointF(0.4 * w, h), QPointF(0, h)});
}

QPainterPath SlashClipShape::path(const QRectF& rect) const {
    QPainterPath path;
    path.addPolygon(points(rect));
    // addPolygon leaves the outline open; this adds the left edge, which a stroke would otherwise
    // miss.
    path.closeSubpath();
    return path;
}

}  // namespace lumora::veyra
