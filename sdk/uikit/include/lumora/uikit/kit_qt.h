#pragma once

// The boundary between the plain theme core and Qt: colour conversion, the kit's pinned font and
// the painters that the kit's widgets share.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QString>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "lumora/contract/theme_key.h"
#include "lumora/uikit/button_look.h"
#include "lumora/uikit/color.h"

class QPainter;

namespace lumora::sdk {

QColor toQColor(const Color& color);
Color fromQColor(const QColor& color);
// Top to bottom over `rect`, colours spread evenly.
QLinearGradient verticalGradient(const Gradient& gradient, const QRectF& rect);

// `top` laid over `ground`; a ground that is itself translucent is first laid over black, the dark
// window of the looks whose grounds are translucent.
QColor composited(const QColor& top, const QColor& ground);
// The contrast of two colours (1 to 21) from their relative luminance, each laid over black first.
double contrastRatio(const QColor& a, const QColor& b);
// Whichever of `first` and `second`, laid over `ground`, stands out more from it; `first` on a tie.
QColor moreContrasting(const QColor& ground, const QColor& first, const QColor& second);

// The font family behind the kit's "system font", pinned so that renderings are the same on every
// machine.
inline constexpr const char* kKitFontFamily = "DejaVu Sans";
// The family the kit's font falls back to for the characters its own family lacks, such as the
// full-width punctuation of the texts ("："): named rather than left to the font configuration, which
// may pick another font or none. scripts/setup installs it.
inline constexpr const char* kKitFallbackFontFamily = "WenQuanYi Micro Hei";
// The kit's font at `size` points, regular weight (one point is one device-independent pixel).
QFont kitFont(double size);

inline QString toQString(const std::string& text) { return QString::fromStdString(text); }

// A length in points as the nearest whole number of pixels.
inline int roundedPoints(double value) { return static_cast<int>(std::lround(value)); }

// The image an ImageRef names (see imagePath); a null image when the file is missing or unreadable.
QImage loadKitImage(const ImageRef& image);
// The picture in `file`, decoded as its suffix names ("png", "jpg", ...); a null image when it cannot
// be. Unlike QImage(file), which asks every image-format plug-in whether it reads the file and so
// opens them all with the first picture, only a plug-in for that format is opened.
QImage readImageFile(const QString& file);

// The colour a picture for a check is painted over: no look paints it, so a pixel of it is one that
// nothing painted.
inline const QColor kProbeColor{3, 251, 7};
// A second probe, far from the first in every channel: a translucent paint blends whichever probe lies
// under it, so only a pixel that differs between the two pictures lets the ground through.
inline const QColor kSecondProbeColor{251, 7, 243};

// A picture painted over the probe colour, and the first pixels of the checked area where nothing
// painted and where the ground shows through (unpainted, or painted with less than full cover).
struct ProbedPicture {
    QImage image;
    std::optional<QPoint> unpainted;
    std::optional<QPoint> seeThrough;
};
// Paints `paint` over each probe in turn (`size`, premultiplied ARGB) and compares them inside `area`,
// each of the region's rectangles taken row by row. `paint` must draw the same both times.
ProbedPicture probedPicture(QSize size, const QRegion& area, const std::function<void(QImage&)>& paint);

// A rounded rectangle; radius 0 gives square corners.
QPainterPath roundedRectPath(const QRectF& rect, double radius);

// Strokes `path` by filling its outline: Qt's fast path for thin pens leaves corners a quarter
// uncovered, which shows at one device pixel per point.
void strokePath(QPainter& painter, const QPainterPath& path, const QPen& pen);

// A 1-point outline of a rounded rectangle, kept inside `box` so the widget's edge does not cut it.
void outlineRoundedRect(QPainter& painter, const QRectF& box, double radius, const Color& color);

// Draws a button's look with its label inside `widgetRect` (the look's box plus its padding).
void paintButtonLook(QPainter& painter, const ButtonLook& look, const QString& label,
                     const QRectF& widgetRect);

// The Qor look's corner marks of a w x h box at the origin: eight segments, in drawing order.
struct Segment {
    double x1, y1, x2, y2;
};
std::array<Segment, 8> qorCornerMarkSegments(double width, double height);

}  // namespace lumora::sdk
