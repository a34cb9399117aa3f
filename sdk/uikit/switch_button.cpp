/*
 * Draws an on/off switch and keeps its widget size, focus ring and accessible state in step with
 * it. The size, the ring and the painting each start from currentLook(), and the ring and the
 * painting also share switchFrame(), so they agree on where the track lies. A theme change or a
 * new button state can alter the track width or the text, so both lead to updateSize().
 */
#include "lumora/uikit/switch_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_palette.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

namespace {

// The Qor track reaches this far past the frame on each side.
double overhang(const SwitchLook& look) {
    // Half of the extra track width falls on each side. A track no wider than the frame gives 0,
    // so the widget doesn't shrink below the frame.
    return std::max(0.0, (look.track.width - SwitchLook::kFrameWidth) / 2);
}

// The offset moves the shape sideways from the centre, with positive values to the right.
// Vertically it stays centred.
void paintShape(QPainter& painter, const SwitchLook::Shape& shape, const QPointF& centre) {
    const QRectF box(centre.x() + shape.offset - shape.width / 2, centre.y() - shape.height / 2, shape.width,
                     shape.height);
    if (shape.filled) {
        painter.fillPath(roundedRectPath(box, shape.cornerRadius), toQColor(shape.color));
    } else {
        outlineRoundedRect(painter, box, shape.cornerRadius, shape.color);
    }
}

}  // namespace

SwitchButton::SwitchButton(ThemeEnvironment& theme, bool buttonState, bool showOnOffText, QWidget* parent)
    : ThemedButton(theme, QString(), parent), style_(buttonState, showOnOffText) {
    sizeConnection_ = theme.observe([this] { updateSize(); });
    updateSize();
    // The ring goes round the switch's track, the part that shows on or off.
    setFocusRingShape(*this, [this] {
        // The track is worked out afresh on each call, so the ring follows later changes of theme
        // and state. The formula must match the box in paintShape.
        const SwitchLook look = currentLook();
        const QRectF frame = switchFrame();
        const QRectF track(frame.center().x() + look.track.offset - look.track.width / 2,
                           frame.center().y() - look.track.height / 2, look.track.width, look.track.height);
        return FocusRingShape{track, look.track.cornerRadius};
    });
    ControlDescription description;
    description.role = QAccessible::CheckBox;
    // Reads the state when asked, so the description needs no update after setButtonState.
    description.checked = [this] { return std::optional(style_.buttonState); };
    describeControl(*this, std::move(description));
}

// The text can differ between on and off, so the size is refreshed before the repaint. Setting the
// same state again sends no state change notice.
void SwitchButton::setButtonState(bool on) {
    const bool changed = style_.buttonState != on;
    style_.buttonState = on;
    updateSize();
    update();
    if (changed) controlStateChanged(*this);
}

QRectF SwitchButton::switchFrame() const {
    return QRectF(overhang(currentLook()), (height() - SwitchLook::kFrameHeight) / 2, SwitchLook::kFrameWidth,
                  SwitchLook::kFrameHeight);
}

void SwitchButton::updateSize() {
    const SwitchLook look = currentLook();
    // The overhang counts twice, once for each side, while switchFrame() shifts the frame right by
    // one overhang.
    double width = SwitchLook::kFrameWidth + 2 * overhang(look);
    double height = SwitchLook::kFrameHeight;
    if (look.sideText) {
        const QFontMetricsF metrics(kitFont(look.sideText->fontSize));
        width += look.sideText->offset + metrics.horizontalAdvance(toQString(kitText(look.sideText->key)));
        height = std::max(height, metrics.height());
    }
    setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

void SwitchButton::paintEvent(QPaintEvent*) {
    const SwitchLook look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = switchFrame();
    const QPointF centre = frame.center();
    // Painted from back to front: the knob must come after the track, or a filled track would
    // cover it.
    if (look.background) {
        paintShape(painter, *look.background, centre);
    }
    paintShape(painter, look.track, centre);
    paintShape(painter, look.knob, centre);
    if (look.innerText) {
        painter.setFont(kitFont(look.innerText->fontSize));
        painter.setPen(toQColor(look.innerText->color));
        // The extra 20 on each side gives long text room without moving its centre, which stays at
        // the frame's centre plus the offset. With an offset of -7 the text centres 7 to the left.
        const QRectF area(frame.left() + look.innerText->offset - 20, frame.top(), frame.width() + 40,
                          frame.height());
        painter.drawText(area, Qt::AlignCenter, toQString(kitText(look.innerText->key)));
    }
    if (look.sideText) {
        painter.setFont(kitFont(look.sideText->fontSize));
        painter.setPen(toQColor(look.sideText->color));
        // Starts at the same offset that updateSize() added to the width, so the measured text
        // fits in what remains.
        const double left = frame.right() + look.sideText->offset;
        painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         toQString(kitText(look.sideText->key)));
    }
}

}  // namespace lumora::sdk
