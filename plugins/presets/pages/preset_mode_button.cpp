/*
 * Paints the preset tiles and the arrow buttons. A tile keeps little state of its own: at each
 * paint it derives a complete look from the theme, its enabled, chosen, hovered and pressed state
 * and the model's images, then draws background, frame, icon and caption from it. Changing the
 * chosen flag therefore only needs a repaint and a notice to the control description. Both kinds
 * of button fit their images through the same two helpers.
 */
#include "pages/preset_mode_button.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::presets {

namespace {

// Draws an image scaled to fit `box`, keeping its aspect ratio; a missing image draws nothing.
void drawFitted(QPainter& painter, const QImage& image, const QRectF& box) {
    // An image of 200 x 100 in a box of 50 x 50 becomes 50 x 25 and starts 12.5 below the top of
    // the box. Smaller images are enlarged in the same way.
    if (image.isNull()) {
        return;
    }
    QSizeF size = image.size();
    size.scale(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                        size.width(), size.height());
    painter.drawImage(target, image);
}

// An empty name or a null bundle gives a null image, which drawFitted skips, so callers need no
// check of their own.
QImage bundleImage(const std::string& name, const sdk::BundlePtr& bundle) {
    if (name.empty() || !bundle) {
        return {};
    }
    return sdk::loadKitImage(sdk::ImageRef{name, bundle});
}

}  // namespace

// The base class reads model.description before model is moved into model_, since bases are
// initialised ahead of members.
PresetModeButton::PresetModeButton(sdk::ThemeEnvironment& theme, PresetModeButtonModel model,
                                   sdk::BundlePtr bundle, QWidget* parent)
    : ThemedButton(theme, QString::fromStdString(model.description), parent),
      model_(std::move(model)),
      bundle_(std::move(bundle)) {
    setFixedSize(static_cast<int>(TileLook::kWidth), static_cast<int>(TileLook::kHeight));
    setEnabled(model_.isEnabled);
    // Given as a function and not as a fixed shape, because the corner radius depends on the
    // current look: 0 for the square style, kCornerRadius otherwise.
    sdk::setFocusRingShape(*this, [this] {
        return sdk::FocusRingShape{QRectF(rect()), currentLook().qorStyle ? 0 : TileLook::kCornerRadius};
    });
    // The tile of the preset the monitor shows is the chosen one.
    sdk::ControlDescription description;
    description.checked = [this] { return std::optional(clicked_); };
    sdk::describeControl(*this, std::move(description));
}

void PresetModeButton::setClicked(bool clicked) {
    // Setting the same value again neither repaints nor notifies. On a change the flag is stored
    // first, as the checked callback reads clicked_.
    if (clicked_ != clicked) {
        clicked_ = clicked;
        update();
        sdk::controlStateChanged(*this);
    }
}

TileLook PresetModeButton::currentLook() const {
    return tileLook(presetLookOf(theme().currentTheme().key()), tileState(isEnabled(), clicked_, isHovered()),
                    model_.images, isDown());
}

void PresetModeButton::paintEvent(QPaintEvent*) {
    const TileLook look = currentLook();
    const double w = TileLook::kWidth, h = TileLook::kHeight;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.scale != 1.0) {
        // Scales about the tile's centre: the origin moves there, the scale applies, and it moves
        // back. At a scale of 0.5 the left edge lands at w / 4 and the right edge at 3w / 4.
        painter.translate(w / 2, h / 2);
        painter.scale(look.scale, look.scale);
        painter.translate(-w / 2, -h / 2);
    }
    const QRectF box(0, 0, w, h);
    const QLinearGradient fill = sdk::verticalGradient(look.background, box);
    if (look.qorStyle) {
        painter.fillRect(box, fill);
        // Square frame and marks on whole pixels, so a 1-point line covers one pixel column.
        painter.setRenderHint(QPainter::Antialiasing, false);
        const double lw = TileLook::kCornerLineWidth;
        painter.setPen(QPen(sdk::toQColor(look.border), lw, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        // Inset by one line width on each side, which leaves the outermost strip of the tile to
        // the background.
        painter.drawRect(QRectF(lw, lw, w - 2 * lw, h - 2 * lw));
        QPen markPen(sdk::toQColor(look.corner), lw, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        markPen.setMiterLimit(10);
        painter.setPen(markPen);
        // Each mark is an open line through three points, bent at the middle one. The marks come
        // after the frame, so they cover it where the two meet.
        for (const CornerMark& mark : qorCornerMarks(w, h, lw, TileLook::kCornerSize)) {
            QPainterPath path(QPointF(mark.x[0], mark.y[0]));
            path.lineTo(mark.x[1], mark.y[1]);
            path.lineTo(mark.x[2], mark.y[2]);
            painter.drawPath(path);
        }
        painter.setRenderHint(QPainter::Antialiasing);
    } else {
        const QPainterPath rounded = sdk::roundedRectPath(box, TileLook::kCornerRadius);
        painter.fillPath(rounded, fill);
        sdk::outlineRoundedRect(painter, box.adjusted(1, 1, -1, -1), TileLook::kCornerRadius, look.border);
    }

    // The icon above the caption, centred as one column. A caption wider than the tile wraps onto a
    // second centred line rather than being cut at both edges.
    const QFont font = sdk::kitFont(TileLook::kFontSize);
    const QFontMetricsF metrics(font);
    constexpr double kSpacing = 8;
    constexpr double kCaptionInset = 4;
    constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const double captionWidth = w - 2 * kCaptionInset;
    // Keeps the caption between one and two lines high. With a font height of 16, an empty text
    // still takes 16, a wrapped pair 32, and a text of three lines is held at 32.
    const double captionHeight = std::min(
        2 * metrics.height(),
        std::max(metrics.height(),
                 metrics.boundingRect(QRectF(0, 0, captionWidth, h), kCaptionFlags, text()).height()));
    const double columnHeight = TileLook::kIconSize + kSpacing + captionHeight;
    // Centres icon, gap and caption as one block, so a second caption line moves the icon up by
    // half a line.
    const double top = (h - columnHeight) / 2;
    drawFitted(painter, bundleImage(look.image, bundle_),
               QRectF((w - TileLook::kIconSize) / 2, top, TileLook::kIconSize, TileLook::kIconSize));
    painter.setFont(font);
    painter.setPen(sdk::toQColor(look.caption));
    const QRectF caption(kCaptionInset, top + TileLook::kIconSize + kSpacing, captionWidth, captionHeight);
    // Cuts off whatever exceeds the two lines allowed above. Nothing is drawn after the caption,
    // so the clip need not be lifted.
    painter.setClipRect(caption);
    painter.drawText(caption, kCaptionFlags, text());
}

ArrowButton::ArrowButton(std::string enabledImage, std::string disabledImage, sdk::BundlePtr bundle,
                         QWidget* parent)
    : QAbstractButton(parent),
      enabledImage_(std::move(enabledImage)),
      disabledImage_(std::move(disabledImage)),
      bundle_(std::move(bundle)) {
    setFixedSize(kWidth, kHeight);
}

void ArrowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Smooths the image when drawFitted scales it to the button's size.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawFitted(painter, bundleImage(currentImage(), bundle_), QRectF(0, 0, kWidth, kHeight));
}

}  // namespace lumora::presets
