/*
 * Renders one symbol rule into a QImage. SymbolPainter::paint builds up layers on a transparent
 * picture: plate, label, frames, then glyph, and a label shortens the area left for the last two.
 * The painter's pen carries the symbol colour into both helpers, which fill their paths with it,
 * so the pen must hold that colour again once the plate's edge is stroked. The glyph is the one
 * step whose failure turns the result into a null picture.
 */
#include "symbol_painter.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace lumora::artwork {

namespace {

// The glyph at `side` pixels, its em square centred on `centre`. The icon font draws each symbol inside
// its em square with the designer's own padding, so symbols keep their relative sizes.
bool paintGlyph(QPainter& painter, const QString& fontFile, char32_t glyph, double side, QPointF centre) {
    const QRawFont font(fontFile, side);
    if (!font.isValid()) return false;
    const QList<quint32> indexes = font.glyphIndexesForString(QString::fromUcs4(&glyph, 1));
    // Index 0 is the font's missing-glyph box, so it counts as a failure instead of being drawn.
    if (indexes.size() != 1 || indexes.front() == 0) return false;
    const QPainterPath path = font.pathForGlyph(indexes.front());
    if (path.isEmpty()) return false;
    const double height = font.ascent() + font.descent();
    // A glyph path has its origin on the baseline. With side 40, ascent 36, descent 4 and centre
    // (50, 50), the origin goes to (30, 66).
    painter.fillPath(path.translated(centre.x() - side / 2, centre.y() - height / 2 + font.ascent()),
                     painter.pen().color());
    return true;
}

void paintFrames(QPainter& painter, const std::vector<QRectF>& frames, const QRectF& area) {
    // A screen of 16:9 as large as the area allows.
    const double width = std::min(area.width(), area.height() * 16 / 9);
    const QRectF screen(area.center().x() - width / 2, area.center().y() - width * 9 / 32, width,
                        width * 9 / 16);
    const double gap = std::max(1.0, width / 24);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QRectF& f = frames[i];
        const QRectF frame(screen.x() + f.x() * screen.width(), screen.y() + f.y() * screen.height(),
                           f.width() * screen.width(), f.height() * screen.height());
        // The first frame has nothing to stand apart from, so a plate under it stays whole.
        if (i > 0) {
            // A window over another stands apart from it by a clear gap.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(frame.adjusted(-gap, -gap, gap, gap), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        QPainterPath shape;
        shape.addRoundedRect(frame, gap / 2, gap / 2);
        painter.fillPath(shape, painter.pen().color());
    }
}

}  // namespace

SymbolPainter::SymbolPainter(QString fontFile, int labelPixels)
    : fontFile_(std::move(fontFile)), labelPixels_(labelPixels) {}

QImage SymbolPainter::paint(const SymbolRule& rule, QSize pixels, const QColor& colour,
                            const std::optional<QColor>& plate) const {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(colour);
    QRectF area(0, 0, pixels.width(), pixels.height());
    if (plate) {
        QColor edge = colour;
        edge.setAlphaF(0.4);
        painter.setBrush(*plate);
        painter.setPen(QPen(edge, 1));
        // The half-pixel inset puts the one-pixel edge on whole pixels, inside the picture.
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(colour);
    }
    if (!rule.label.isEmpty()) {
        // One size for every label of the table, so that neighbouring labels read alike.
        QFont font("DejaVu Sans");
        font.setPixelSize(labelPixels_);
        painter.setFont(font);
        // At a height of 100 with 14-pixel labels the line runs from 74.8 to 95.8, and frames and
        // glyph keep the 74.8 above it.
        const QRectF line(0, area.height() - labelPixels_ * 1.8, area.width(), labelPixels_ * 1.5);
        painter.drawText(line, Qt::AlignCenter, rule.label);
        area.setBottom(line.top());
    }
    if (!rule.frames.empty()) {
        paintFrames(painter, rule.frames,
                    area.adjusted(area.width() * 0.08, area.height() * 0.08, -area.width() * 0.08,
                                  -area.height() * 0.08));
    }
    if (rule.glyph != 0) {
        const double side = std::min(area.width(), area.height()) * (rule.label.isEmpty() ? 1.0 : 0.8);
        if (!paintGlyph(painter, fontFile_, rule.glyph, side, area.center())) return {};
    }
    return image;
}

}  // namespace lumora::artwork
