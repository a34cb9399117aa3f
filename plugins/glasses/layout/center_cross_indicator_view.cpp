/*
 * Paints the centre marker in two fills, the rim first and the thin cross over it, and repaints
 * when the theme changes.
 */
#include "layout/center_cross_indicator_view.h"

#include <QPainter>
#include <cmath>

#include "layout/layout_palette.h"
#include "layout/layout_shapes.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::veyra {

CenterCrossIndicatorView::CenterCrossIndicatorView(sdk::ThemeEnvironment& themeProvider, double longSide,
                                                   double shortSide, QWidget* parent)
    : QWidget(parent), theme_(themeProvider), longSide_(longSide), shortSide_(shortSide) {
    // Rounding up leaves room for a fractional size: a longSide of 16 gives 18, 16.5 gives 19.
    const int side = static_cast<int>(std::ceil(longSide_ + 2));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    themeConnection_ = theme_.observe([this] { update(); });
}

void CenterCrossIndicatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double outer = longSide_ + 2;
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Centres the outer square in the widget; at a longSide of 16.5 it shifts by 0.25 on both
    // axes.
    painter.translate(centre - QPointF(outer / 2, outer / 2));
    painter.fillPath(CrossShape{5}.path(QRectF(0, 0, outer, outer)),
                     sdk::toQColor(crossIndicatorOuterColor(theme_)));
    // Adds to the shift above, so the inner square is inset by 1 point on each side.
    painter.translate(1, 1);
    painter.fillPath(CrossShape{3}.path(QRectF(0, 0, longSide_, longSide_)),
                     sdk::toQColor(readableOnCanvas(theme_, crossIndicatorInnerColor(theme_))));
}

}  // namespace lumora::veyra
