#include "layout/add_sub_view_icon_button.h"

#include <cmath>

#include "layout/layout_palette.h"
#include "lumora/uikit/kit_qt.h"

namespace lumora::veyra {

AddSubViewIconButtonStyle::Look AddSubViewIconButtonStyle::look(const sdk::ThemeEnvironment& theme,
                                                                bool isEnabled) const {
    return {addIconRingColor(theme), addIconFillColor(theme, isEnabled), addIconPlusColor(theme, isEnabled)};
}

void AddSubViewIconButtonStyle::paint(QPainter& painter, const QPointF& centre, const Look& look) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(centre.x() - kRingDiameter / 2, centre.y() - kRingDiameter / 2, kRingDiameter,
                      kRingDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sdk::toQColor(look.fill));
    painter.drawEllipse(ring);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(sdk::toQColor(look.ring), kRingWidth));
    painter.drawEllipse(ring);
    const QColor plus = sdk::toQColor(look.plus);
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
