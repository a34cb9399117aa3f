/*
 * Draws one selectable calibration-mode card and describes it to assistive technology. The look,
 * the hover and the selection are resolved into a set of colours at each paint, and everything is
 * laid out from the card's current size and the constants below. setSelected() is the only way the
 * selection changes here; a click does not toggle it, so the owner must set it after handling the
 * click.
 */
#include "color_calibration_mode_button.h"

#include <QPainter>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/kit_qt.h"
#include "page_support.h"

namespace lumora::calibration {
namespace {

constexpr double kModeIconSize = 48;
constexpr double kSidePadding = 30;
constexpr double kSpacing = 10;
constexpr double kDividerWidth = 2;
constexpr double kIndicator = 18;
constexpr double kDot = 12;
constexpr double kCardRadius = 4;
constexpr double kMarkLength = 8;

// One unit wide, with flat caps that end exactly at a line's end points; the corner marks depend
// on that.
QPen strokePen(const QColor& color) {
    QPen pen(color, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

}  // namespace

ColorCalibrationModeButton::ColorCalibrationModeButton(sdk::ThemeEnvironment& theme, Mode mode,
                                                       ThemeManager look, sdk::BundlePtr bundle,
                                                       QWidget* parent)
    : sdk::ThemedButton(theme, QString(), parent), mode_(mode), look_(look), bundle_(std::move(bundle)) {
    // The height is fixed and the width follows the layout, so painting measures the indicator
    // from the right edge.
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A card without a title of its own is named by the mode it chooses.
    sdk::ControlDescription description;
    // Given as functions rather than values, so the name and the checked state are worked out when
    // asked for. Both capture this card.
    description.name = [this] {
        const QString shown = title();
        return shown.isEmpty() ? pageText(std::string(modeTitle(static_cast<int>(mode_))) + " Mode") : shown;
    };
    description.checked = [this] { return std::optional(selected_); };
    sdk::describeControl(*this, std::move(description));
}

// An unchanged value costs nothing, so the page can call this for every card at each refresh. A
// real change both repaints the card and announces the new state.
void ColorCalibrationModeButton::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
        sdk::controlStateChanged(*this);
    }
}

QString ColorCalibrationModeButton::title() const {
    const auto detail = modeDetail(static_cast<int>(mode_));
    return detail ? pageText(detail->title) : QString();
}

void ColorCalibrationModeButton::paintEvent(QPaintEvent*) {
    const ModeButtonColors c = colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF card(rect());
    painter.fillPath(sdk::roundedRectPath(card, kCardRadius), pageColor(c.cardBackground, bundle_));

    // With the height of 118 this is (118 - 48) / 2 = 35; the icon frame, the divider and the
    // title share this top and the 48 height.
    const double rowTop = (card.height() - kModeIconSize) / 2;
    const QImage icon = bundleImage(modeIconName(look_, static_cast<int>(mode_)), bundle_);
    if (!icon.isNull()) {
        // Not resized: centred in its 48 x 48 frame.
        painter.drawImage(QPointF(kSidePadding + (kModeIconSize - icon.width()) / 2.0,
                                  rowTop + (kModeIconSize - icon.height()) / 2.0),
                          icon);
    }
    // 30 + 48 + 10 + 10 = 98, and the title then starts at 98 + 2 + 10 + 10 = 120.
    const double dividerLeft = kSidePadding + kModeIconSize + kSpacing + kSpacing;
    painter.fillPath(sdk::roundedRectPath(QRectF(dividerLeft, rowTop, kDividerWidth, kModeIconSize), 2),
                     pageColor(c.divider, bundle_));

    const double titleLeft = dividerLeft + kDividerWidth + kSpacing + kSpacing;
    // On a card 300 wide this is 300 - 30 - 18 = 252, which leaves the title 252 - 10 - 120 = 122.
    const double indicatorLeft = card.width() - kSidePadding - kIndicator;
    painter.setFont(pageFont(kModeTitleFont));
    painter.setPen(pageColor(c.title, bundle_));
    painter.drawText(QRectF(titleLeft, rowTop, indicatorLeft - kSpacing - titleLeft, kModeIconSize),
                     Qt::AlignLeft | Qt::AlignVCenter, title());

    const QRectF indicator(indicatorLeft, (card.height() - kIndicator) / 2, kIndicator, kIndicator);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pageColor(c.indicatorFill, bundle_));
    painter.drawEllipse(indicator);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(strokePen(pageColor(c.indicatorRing, bundle_)));
    // A stroke is centred on its path, so the half-unit inset keeps the one-unit ring within the
    // 18-unit circle filled above.
    painter.drawEllipse(indicator.adjusted(0.5, 0.5, -0.5, -0.5));
    if (c.indicatorDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(pageColor(*c.indicatorDot, bundle_));
        // These are radii: the dot is 12 across and leaves 3 on each side of the indicator.
        painter.drawEllipse(indicator.center(), kDot / 2, kDot / 2);
    }

    painter.setBrush(Qt::NoBrush);
    const QColor border = pageColor(c.cardBorder, bundle_);
    if (!c.cornerMarks) {
        // The path runs half a unit inside the card, so its radius shrinks from 4 to 3.5 to keep
        // the stroke's outer edge on the background's corner.
        sdk::strokePath(painter, sdk::roundedRectPath(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius - 0.5),
                        strokePen(border));
        // What follows applies only to a look with corner marks.
        return;
    }
    // The gaming look: a square frame over the rounded background, and marks at three corners.
    sdk::strokePath(painter, sdk::roundedRectPath(card.adjusted(0.5, 0.5, -0.5, -0.5), 0), strokePen(border));
    const double w = card.width();
    const double h = card.height();
    QPainterPath marks;
    // Two strokes for each marked corner: top left, top right and bottom left. The vertical ones
    // overrun the corner by half a unit because flat caps would otherwise leave its outer quarter
    // unpainted.
    const QLineF strokes[] = {{0, -0.5, 0, kMarkLength},        {0, 0, kMarkLength, 0},
                              {w, -0.5, w, kMarkLength},        {w, 0, w - kMarkLength, 0},
                              {0, h + 0.5, 0, h - kMarkLength}, {0, h, kMarkLength, h}};
    for (const QLineF& line : strokes) {
        // moveTo starts a new subpath, so the six strokes are not joined to each other.
        marks.moveTo(line.p1());
        marks.lineTo(line.p2());
    }
    sdk::strokePath(painter, marks, strokePen(pageColor(*c.cornerMarks, bundle_)));
}

}  // namespace lumora::calibration
