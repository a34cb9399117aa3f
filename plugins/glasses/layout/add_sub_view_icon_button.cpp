/*
 * Draws a round plus icon whose colours are corrected against the layout canvas, and wraps it in a
 * themed button. Each paint event asks look() for colours from the current theme and enabled state
 * and hands them straight to paint(), so no colours are kept between paints.
 */
#include "layout/add_sub_view_icon_button.h"

#include <cmath>

#include "layout/layout_palette.h"
#include "lumora/uikit/kit_qt.h"

namespace lumora::veyra {

AddSubViewIconButtonStyle::Look AddSubViewIconButtonStyle::look(const sdk::ThemeEnvironment& theme,
                                                                bool isEnabled) const {
    Look look{addIconRingColor(theme), addIconFillColor(theme, isEnabled),
              addIconPlusColor(theme, isEnabled)};
    // A disc that does not stand out from the canvas by 3:1 (Qor's black) takes the readable text
    // colour, and its plus whichever of white and black stands out from the new disc. A disabled disc
    // is meant to be dim: only one that vanishes into the canvas altogether takes it, dimmed.
    const QColor canvas = layoutCanvasGround(theme);
    const sdk::Color readable = readableOnCanvas(theme, look.fill);
    // The fill is flattened onto the canvas first, because a translucent colour's contrast depends
    // on what lies under it. At 1.2:1 a disabled disc counts as vanished; at 1.6:1 it keeps its
    // table colour.
    const bool vanishes = sdk::contrastRatio(sdk::composited(sdk::toQColor(look.fill), canvas), canvas) < 1.5;
    if (readable == look.fill || (!isEnabled && !vanishes)) {
        return look;
    }
    look.fill = isEnabled ? readable : readable.withOpacity(0.4);
    // The replaced fill may be at 0.4 opacity, so the plus is judged against the disc as it
    // appears on the canvas.
    const QColor disc = sdk::composited(sdk::toQColor(look.fill), canvas);
    if (sdk::contrastRatio(sdk::composited(sdk::toQColor(look.plus), disc), disc) < 3.0) {
        look.plus = sdk::fromQColor(sdk::moreContrasting(disc, Qt::white, Qt::black));
    }
    return look;
}

void AddSubViewIconButtonStyle::paint(QPainter& painter, const QPointF& centre, const Look& look) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // This rectangle is the middle of the stroke: the 2-point ring reaches 1 point outside it and
    // 1 point over the disc.
    const QRectF ring(centre.x() - kRingDiameter / 2, centre.y() - kRingDiameter / 2, kRingDiameter,
                      kRingDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sdk::toQColor(look.fill));
    painter.drawEllipse(ring);
    // Without clearing the brush, the second ellipse would fill the disc again and deepen a
    // translucent fill.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(sdk::toQColor(look.ring), kRingWidth));
    painter.drawEllipse(ring);
    const QColor plus = sdk::toQColor(look.plus);
    // In a 26-point square the centre is 13, so this bar covers x 7 to 19 and y 12 to 14, on
    // whole-pixel edges.
    painter.fillRect(
        QRectF(centre.x() - kPlusLength / 2, centre.y() - kPlusThickness / 2, kPlusLength, kPlusThickness),
        plus);
    painter.fillRect(
        QRectF(centre.x() - kPlusThickness / 2, centre.y() - kPlusLength / 2, kPlusThickness, kPlusLength),
        plus);
    painter.restore();
}

AddSubViewIconButton::AddSubViewIconButton(sdk::ThemeEnvironment& theme, QWidget* parent)
    : sdk::ThemedButton(theme, QString(), parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

QSize AddSubViewIconButton::sizeHint() const {
    // Half the stroke lies outside the diameter on each side, so the side is 24 + 2 = 26; less
    // would clip the ring.
    const int side = static_cast<int>(
        std::ceil(AddSubViewIconButtonStyle::kRingDiameter + AddSubViewIconButtonStyle::kRingWidth));
    return {side, side};
}

void AddSubViewIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const AddSubViewIconButtonStyle style;
    style.paint(painter, QPointF(width() / 2.0, height() / 2.0), style.look(theme(), isEnabled()));
}

}  // namespace lumora::veyra
