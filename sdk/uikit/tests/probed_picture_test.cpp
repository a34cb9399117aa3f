#include <gtest/gtest.h>

#include <QPainter>

#include "lumora/uikit/kit_qt.h"

namespace lumora::sdk {
namespace {

// A picture whose only paint is one 10x10 square at (10, 10): what shows through, if anything.
struct SquareCase {
    const char* name;
    QColor fill;
    std::optional<QPoint> seeThrough;
    std::optional<QPoint> unpainted;
};

TEST(ProbedPicture, FindsTheGroundUnpaintedOrThroughATranslucentPaint) {
    const SquareCase cases[] = {
        {"opaque", QColor(40, 12, 24), std::nullopt, std::nullopt},
        // An opaque paint that happens to be the probe's own colour covers the ground all the same.
        {"opaque in the probe colour", kProbeColor, std::nullopt, std::nullopt},
        // A page ground of 20 % over the probe came out a green no exact-colour check took for it.
        {"translucent page", QColor::fromRgbF(51 / 255.0, 56 / 255.0, 69 / 255.0, 0.2), QPoint(10, 10),
         std::nullopt},
        {"nearly opaque", QColor(255, 255, 255, 254), QPoint(10, 10), std::nullopt},
        {"nothing", Qt::transparent, QPoint(10, 10), QPoint(10, 10)},
    };
    for (const SquareCase& square : cases) {
        const auto picture = probedPicture(QSize(30, 30), QRegion(10, 10, 10, 10), [&](QImage& image) {
            QPainter painter(&image);
            painter.fillRect(QRect(10, 10, 10, 10), square.fill);
        });
        EXPECT_EQ(picture.seeThrough, square.seeThrough) << square.name;
        EXPECT_EQ(picture.unpainted, square.unpainted) << square.name;
        EXPECT_EQ(picture.image.size(), QSize(30, 30)) << square.name;
        EXPECT_EQ(picture.image.pixelColor(0, 0), kProbeColor) << "the picture lies over the first probe";
    }
}

TEST(ProbedPicture, LooksOnlyInsideTheAreaAndNamesTheFirstOfEach) {
    // Unpainted everywhere but a square; the area is the square and a strip beside it that is unpainted.
    const auto paint = [](QImage& image) { QPainter(&image).fillRect(QRect(0, 0, 8, 8), Qt::black); };
    EXPECT_EQ(probedPicture(QSize(20, 20), QRegion(0, 0, 8, 8), paint).seeThrough, std::nullopt);
    const auto strip = probedPicture(QSize(20, 20), QRegion(0, 0, 8, 8) + QRegion(0, 12, 20, 2), paint);
    EXPECT_EQ(strip.seeThrough, QPoint(0, 12));
    EXPECT_EQ(strip.unpainted, QPoint(0, 12));
    EXPECT_EQ(probedPicture(QSize(20, 20), QRegion(30, 30, 5, 5), paint).seeThrough, std::nullopt)
        << "an area outside the picture";
    // A translucent row above an unpainted one: each result is the first of its kind.
    const auto rows = probedPicture(QSize(20, 20), QRegion(0, 0, 20, 20), [](QImage& image) {
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, 20, 3), Qt::black);
        painter.fillRect(QRect(0, 3, 20, 1), QColor(0, 0, 0, 128));
        painter.fillRect(QRect(0, 5, 20, 15), Qt::black);
    });
    EXPECT_EQ(rows.seeThrough, QPoint(0, 3));
    EXPECT_EQ(rows.unpainted, QPoint(0, 4));
}

}  // namespace
}  // namespace lumora::sdk
