/*
 * Converts the kit's value types to Qt's and does the drawing that views share. One group of
 * functions blends translucent colours and measures contrast, another builds gradients, fonts and
 * images, and a third fills shapes and turns lines into filled outlines through strokePath.
 * paintButtonLook brings these together to paint one ButtonLook, from the background up to the
 * label. Apart from loadKitImage, whose decoded pictures stay in a cache behind a mutex, the
 * functions keep no state between calls.
 */
#include "lumora/uikit/kit_qt.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

#include "lumora/uikit/kit_resources.h"

namespace lumora::sdk {

QColor toQColor(const Color& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

Color fromQColor(const QColor& c) { return Color{c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }

// The result is always opaque. A translucent ground is first laid over black, which ends the
// recursion after one level; half-transparent white on black gives 0.5 in each channel.
QColor composited(const QColor& top, const QColor& ground) {
    const QColor base = ground.alphaF() >= 1.0 ? ground : composited(ground, Qt::black);
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + base.redF() * (1 - a),
                            top.greenF() * a + base.greenF() * (1 - a),
                            top.blueF() * a + base.blueF() * (1 - a));
}

namespace {

double kitRelativeLuminance(const QColor& colour) {
    const QColor opaque = colour.alphaF() >= 1.0 ? colour : composited(colour, Qt::black);
    const auto linear = [](double c) {
        // Undoes the sRGB transfer curve, since the luminance weights below hold for linear light
        // only.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(opaque.redF()) + 0.7152 * linear(opaque.greenF()) +
           0.0722 * linear(opaque.blueF());
}

}  // namespace

// Runs from 1 for equal luminance to 21 for black and white (1.05 / 0.05). The order of the
// arguments does not matter, and the added 0.05 keeps the divisor above zero for black.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = kitRelativeLuminance(a);
    const double lb = kitRelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each candidate is judged as it would appear on the ground, so a translucent one loses contrast
// accordingly. A tie goes to `first`.
QColor moreContrasting(const QColor& ground, const QColor& first, const QColor& second) {
    const double firstRatio = contrastRatio(composited(first, ground), ground);
    return firstRatio >= contrastRatio(composited(second, ground), ground) ? first : second;
}

// Spreads the colours evenly from top to bottom: three colours sit at 0, 0.5 and 1. The gradient
// needs at least one colour, because Qt paints a gradient without stops from black to white.
QLinearGradient verticalGradient(const Gradient& gradient, const QRectF& rect) {
    QLinearGradient result(rect.topLeft(), rect.bottomLeft());
    const auto count = gradient.colors.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A single colour is placed at 0 directly, as the division would be 0 / 0.
        const double at = count == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(count - 1);
        result.setColorAt(at, toQColor(gradient.colors[i]));
    }
    if (count == 1) {
        result.setColorAt(1.0, toQColor(gradient.colors[0]));
    }
    return result;
}

QFont kitFont(double size) {
    QFont font;
    font.setFamilies({QString::fromLatin1(kKitFontFamily), QString::fromLatin1(kKitFallbackFontFamily)});
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    // Qt accepts only pixel sizes above zero, hence the floor of 1. Sizes round to the nearest
    // whole pixel, 12.5 to 13.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return font;
}

QImage loadKitImage(const ImageRef& image) {
    const BundlePtr bundle = image.bundle ? image.bundle : sdkResourceBundle();
    if (!bundle) {
        return QImage();
    }
    // Views load their pictures on every paint: each file is looked up and decoded once, then shared (a
    // QImage copy shares the pixels). The bundles' files do not change while the program runs; one
    // missing is looked for again.
    static std::mutex mutex;
    static std::unordered_map<std::string, QImage> decoded;
    // The bundle's root is part of the key, so pictures of the same name in two bundles stay
    // apart.
    const std::string key = (bundle->root() / image.name).string();
    // Held through the decoding as well, so two threads asking for the same picture do not both
    // decode it.
    const std::lock_guard lock(mutex);
    if (const auto found = decoded.find(key); found != decoded.end()) {
        return found->second;
    }
    const auto path = bundle->pathForResource(image.name, "png");
    if (!path) {
        return QImage();
    }
    // A file that is found but cannot be decoded is kept as a null image and not read again.
    return decoded.emplace(key, readImageFile(QString::fromStdString(path->string()))).first->second;
}

// The suffix alone decides the format: with detection off, a JPEG named .png gives a null image
// instead of being recognised by its content.
QImage readImageFile(const QString& file) {
    QImageReader reader(file, QFileInfo(file).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Paints the same content over two different ground colours and compares the pixels in `area`.
// Where both pictures agree the ground is hidden; where they differ it shows through. `paint` must
// draw the same thing both times, or the difference is mistaken for transparency.
ProbedPicture probedPicture(QSize size, const QRegion& area, const std::function<void(QImage&)>& paint) {
    QImage first(size, QImage::Format_ARGB32_Premultiplied);
    first.fill(kProbeColor);
    paint(first);
    QImage second(size, QImage::Format_ARGB32_Premultiplied);
    second.fill(kSecondProbeColor);
    paint(second);
    ProbedPicture picture{first, std::nullopt, std::nullopt};
    const QRgb firstProbe = kProbeColor.rgba();
    const QRgb secondProbe = kSecondProbeColor.rgba();
    for (const QRect& rect : area.intersected(first.rect())) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(first.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(second.constScanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (a[x] == b[x]) continue;
                // Keeps the first differing pixel only, while the search goes on for one that was
                // not painted at all.
                if (!picture.seeThrough) picture.seeThrough = QPoint(x, y);
                // Both grounds still intact means nothing was drawn here. Premultiplied pixels
                // match the plain colour values only at full alpha, so this test relies on opaque
                // probe colours.
                if (a[x] == firstProbe && b[x] == secondProbe) {
                    picture.unpainted = QPoint(x, y);
                    return picture;
                }
            }
        }
    }
    return picture;
}

QPainterPath roundedRectPath(const QRectF& rect, double radius) {
    QPainterPath path;
    if (radius <= 0) {
        path.addRect(rect);
    } else {
        path.addRoundedRect(rect, radius, radius);
    }
    return path;
}

// Two strokes of 7 points for each corner, given as start and end points. The vertical ones start
// half a point outside the box to fill the corner square that butt caps would leave open.
std::array<Segment, 8> qorCornerMarkSegments(double w, double h) {
    return {{{0, -0.5, 0, 7},
             {0, 0, 7, 0},
             {w, -0.5, w, 7},
             {w, 0, w - 7, 0},
             {0, h + 0.5, 0, h - 7},
             {0, h, 7, h},
             {w, h + 0.5, w, h - 7},
             {w, h, w - 7, h}}};
}

// Fills the outline of the stroke instead of drawing with the pen, so the painter's own pen stays
// as it was. Only the pen's plain colour is used, not a brush pattern.
void strokePath(QPainter& painter, const QPainterPath& path, const QPen& pen) {
    QPainterPathStroker stroker(pen);
    painter.fillPath(stroker.createStroke(path), pen.color());
}

namespace {

// Closed outlines take square caps, since the stroker leaves the starting corner of a closed path
// unjoined; the open corner marks keep butt caps.
QPen hairline(const Color& color, Qt::PenCapStyle cap = Qt::SquareCap) {
    QPen pen(toQColor(color), 1.0, Qt::SolidLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// One-point lines are kept inside the box (moved in by half a point), so that at one device pixel
// per point they are not cut in half by the widget's edge.
QRectF strokeRect(const QRectF& box) { return box.adjusted(0.5, 0.5, -0.5, -0.5); }

}  // namespace

// The line's centre runs half a point inside the box, so the radius shrinks by the same amount to
// stay concentric with the fill: 6 becomes 5.5, and 0 stays 0.
void outlineRoundedRect(QPainter& painter, const QRectF& box, double radius, const Color& color) {
    strokePath(painter, roundedRectPath(strokeRect(box), std::max(0.0, radius - 0.5)), hairline(color));
}

// Later layers cover earlier ones: background, outline, frame, corner marks, label. The save and
// restore pair keeps the clip, font and pen from reaching the caller's later drawing.
void paintButtonLook(QPainter& painter, const ButtonLook& look, const QString& label,
                     const QRectF& widgetRect) {
    if (!look.visible) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(widgetRect.left() + look.padding, widgetRect.top() + look.padding, look.width,
                     look.height);
    const QPainterPath clip = roundedRectPath(box, look.cornerRadius);

    if (const auto* color = std::get_if<Color>(&look.background)) {
        painter.fillPath(clip, toQColor(*color));
    } else if (const auto* gradient = std::get_if<Gradient>(&look.background)) {
        painter.fillPath(clip, verticalGradient(*gradient, box));
    }
    if (look.outline) {
        outlineRoundedRect(painter, box, look.cornerRadius, *look.outline);
    }
    if (look.frame) {
        strokePath(painter, roundedRectPath(strokeRect(box), 0), hairline(*look.frame));
    }
    if (look.cornerMarks) {
        const QPen pen = hairline(*look.cornerMarks, Qt::FlatCap);
        // Moved inward by half a point like the frame, so the marks stay on top of it.
        auto inward = [](double v, double size) { return v <= size / 2 ? v + 0.5 : v - 0.5; };
        auto map = [&](double x, double y) {
            return QPointF(box.left() + inward(x, look.width), box.top() + inward(y, look.height));
        };
        for (const Segment& s : qorCornerMarkSegments(look.width, look.height)) {
            QPainterPath segment(map(s.x1, s.y1));
            segment.lineTo(map(s.x2, s.y2));
            strokePath(painter, segment, pen);
        }
    }
    // Set only after the lines are drawn, so it affects the label alone: text too long for the box
    // is cut at its rounded edge.
    painter.setClipPath(clip);
    painter.setFont(kitFont(look.fontSize));
    // Without a colour of its own the label takes the page's default text colour.
    painter.setPen(look.textColor ? toQColor(*look.textColor) : QColor(Qt::black));
    painter.drawText(box, Qt::AlignCenter, label);
    painter.restore();
}

}  // namespace lumora::sdk
