/*
 * Supplies the building blocks that the mode pages share: colour lookup in the bundle, image and
 * card painting, text labels, a scroll area, a button painted by a callback and the titled panel.
 * Colours go through assetColour, which turns a named bundle colour into a QColor at a chosen
 * opacity. ModePanel arranges its children in the constructor and paints the panel beneath them in
 * paintEvent, so layout and painting rest on the same constants and must change together. A page
 * adds its own widgets to the layout that content() returns.
 */
#include "pages/page_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_table.h"
#include "pages/card_looks.h"

namespace lumora::multimonitor {

namespace {

// The constructor sizes the widgets from these and paintEvent draws from them. Below the band and
// the one-pixel separator gap, 396 - 42 - 1 = 353 pixels remain for the content.
constexpr int kPanelWidth = 968;
constexpr int kPanelHeight = 396;
constexpr int kBandHeight = 42;

}  // namespace

// The choice's opacity is multiplied into the colour's own alpha and does not replace it: an alpha
// of 0.5 at opacity 0.4 gives 0.2.
QColor assetColour(const ColourChoice& colour, const sdk::BundlePtr& bundle) {
    const sdk::Color named = sdk::namedColor(colour.name, bundle);
    return sdk::toQColor(named.withOpacity(named.alpha * colour.opacity));
}

QColor assetColour(const std::string& name, const sdk::BundlePtr& bundle) {
    return assetColour(ColourChoice{name, 1}, bundle);
}

void paintImage(QPainter& painter, const std::string& name, const sdk::BundlePtr& bundle,
                const QRectF& frame) {
    const QImage image = sdk::loadKitImage(sdk::ImageRef{name, bundle});
    if (image.isNull()) {
        return;
    }
    // The device-independent size is the pixel size divided by the device pixel ratio, so 96
    // pixels at ratio 2 cover 48 points. An image larger than the frame is neither scaled nor
    // clipped here; it overhangs equally on opposite sides.
    const QSizeF size = image.deviceIndependentSize();
    const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                        size.width(), size.height());
    painter.drawImage(target, image);
}

void paintBottomCornerMarks(QPainter& painter, double width, double height, double arm,
                            const QColor& colour) {
    QPen pen(colour, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // Half a point inside the edges, so that the widget's own edge does not cut the strokes.
    const double x0 = 0.5;
    const double x1 = width - 0.5;
    const double y = height - 0.5;
    // Both lines of a mark start at the corner point. With width 298 and arm 8, the lower right
    // mark's horizontal line runs from 297.5 back to 290.
    painter.drawLine(QLineF(x0, y, x0, height - arm));
    painter.drawLine(QLineF(x0, y, arm, y));
    painter.drawLine(QLineF(x1, y, x1, height - arm));
    painter.drawLine(QLineF(x1, y, width - arm, y));
}

void paintCardFrame(QPainter& painter, const CardFrame& frame, const QSizeF& size,
                    const sdk::BundlePtr& bundle) {
    const QRectF box(QPointF(0, 0), size);
    painter.fillPath(sdk::roundedRectPath(box, frame.cornerRadius), assetColour(frame.fill, bundle));
    if (frame.cornerTicks) {
        // This border has square corners, and the half-point inset keeps its one-point stroke
        // inside the box. drawRect also fills with the current brush, so the painter must arrive
        // without one, as a fresh painter does. The marks come last so that they lie over the
        // border.
        painter.setPen(QPen(assetColour(frame.border, bundle), 1));
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        paintBottomCornerMarks(painter, box.width(), box.height(), 8,
                               assetColour(*frame.cornerTicks, bundle));
    } else {
        sdk::outlineRoundedRect(painter, box, frame.cornerRadius,
                                sdk::fromQColor(assetColour(frame.border, bundle)));
    }
}

QLabel* pageText(const std::string& key, double size, TextWeight weight, const QColor& colour,
                 QWidget* parent) {
    auto* label = new QLabel(sdk::toQString(sdk::kitText(key)), parent);
    QFont font = sdk::kitFont(size);
    font.setWeight(weight == TextWeight::light  ? QFont::Light
                   : weight == TextWeight::bold ? QFont::Bold
                                                : QFont::Normal);
    label->setFont(font);
    setTextColour(*label, colour);
    return label;
}

void setTextColour(QLabel& label, const QColor& colour) {
    // Starting from the label's present palette keeps its other roles; a QLabel draws plain text
    // in WindowText.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

QScrollArea* pageScrollArea(const QColor& barColour, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The content is resized with the viewport. As the horizontal bar is off, content whose
    // minimum width exceeds the viewport is cut off with no bar to reach the rest.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    QColor handle = barColour;
    // Replaces any alpha barColour had. 0.4 becomes hexadecimal 66, and HexArgb below carries it
    // into the style sheet as #66RRGGBB.
    handle.setAlphaF(0.4);
    scroll->verticalScrollBar()->setStyleSheet(
        QString("QScrollBar:vertical{background:transparent;width:6px;margin:0}"
                "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:24px}"
                "QScrollBar::add-line,QScrollBar::sub-line{height:0}"
                "QScrollBar::add-page,QScrollBar::sub-page{background:transparent}")
            .arg(handle.name(QColor::HexArgb)));
    return scroll;
}

void setPageScrollContent(QScrollArea& scroll, QWidget* content) {
    // setWidget must come first, since it would switch the filling back on; it also makes the
    // scroll area the owner of the content.
    scroll.setWidget(content);
    content->setAutoFillBackground(false);
}

void PaintedButton::describe(const QString& name, std::function<bool()> chosen) {
    sdk::ControlDescription description;
    description.name = [name] { return name; };
    // The state is asked of the callback at each query and not stored, so whatever the callback
    // captures must outlive the button.
    if (chosen) description.checked = [chosen] { return std::optional(chosen()); };
    sdk::describeControl(*this, std::move(description));
}

PaintedButton::PaintedButton(sdk::ThemeEnvironment& theme, QSize size, Painter paint, QWidget* parent)
    : sdk::ThemedButton(theme, QString(), parent), paint_(std::move(paint)) {
    setFixedSize(size);
}

void PaintedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_(painter, configuration());
}

// Stacks the title over the panel and, inside the panel, the band, the separator gap and the
// content layout. bandTrailing may be null; otherwise it becomes a child of the band, which then
// owns it.
ModePanel::ModePanel(const ModePanelLook& look, const sdk::BundlePtr& bundle, const std::string& title,
                     const std::string& bandTitle, QWidget* bandTrailing, QWidget* parent)
    : QWidget(parent), look_(look), bundle_(bundle) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* titleLabel = pageText(title, 16, TextWeight::light, assetColour(look_.pageTitle, bundle_), this);
    titleLabel->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(titleLabel);

    panel_ = new QWidget(this);
    panel_->setFixedSize(kPanelWidth, kPanelHeight);
    // The panel's own painting is done by this widget under it; the panel stays transparent.
    panel_->setAttribute(Qt::WA_TranslucentBackground);
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    band_ = new QWidget(panel_);
    band_->setFixedHeight(kBandHeight);
    auto* bandLayout = new QHBoxLayout(band_);
    bandLayout->setContentsMargins(15, 0, 15 + static_cast<int>(look_.switchTrailingPadding), 0);
    bandLayout->addWidget(
        pageText(bandTitle, 16, TextWeight::light, assetColour(look_.bandTitle, bundle_), band_));
    bandLayout->addStretch();
    if (bandTrailing != nullptr) {
        bandTrailing->setParent(band_);
        bandLayout->addWidget(bandTrailing);
    }
    panelLayout->addWidget(band_);
    panelLayout->addSpacing(1);  // the separator, painted below
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    panelLayout->addLayout(content_, 1);
    layout->addWidget(panel_, 0, Qt::AlignHCenter);
}

void ModePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the panel's corner, because everything below is in panel coordinates.
    painter.translate(panel_->geometry().topLeft());
    const QRectF box(0, 0, kPanelWidth, kPanelHeight);
    painter.fillPath(sdk::roundedRectPath(box, look_.cornerRadius), assetColour(look_.panelFill, bundle_));
    painter.save();
    // The band is a plain rectangle, so without the clip it would show outside the rounded top
    // corners. restore() lifts the clip before the border is drawn.
    painter.setClipPath(sdk::roundedRectPath(box, look_.cornerRadius));
    painter.fillRect(QRectF(0, 0, kPanelWidth, kBandHeight), assetColour(look_.bandFill, bundle_));
    // Lies in the gap left by addSpacing(1), and stops one point short of each side to keep off
    // the border.
    painter.fillRect(QRectF(1, kBandHeight, kPanelWidth - 2, 0.5), assetColour(look_.separator, bundle_));
    painter.restore();
    if (look_.cornerMarks) {
        painter.setPen(QPen(assetColour(look_.border, bundle_), 1));
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        // The marks take the border's colour at opacity 1, so they stand out where the border
        // itself is fainter.
        paintBottomCornerMarks(painter, kPanelWidth, kPanelHeight, 10,
                               assetColour(ColourChoice{look_.border.name, 1}, bundle_));
    } else {
        sdk::outlineRoundedRect(painter, box, look_.cornerRadius,
                                sdk::fromQColor(assetColour(look_.border, bundle_)));
    }
}

}  // namespace lumora::multimonitor
