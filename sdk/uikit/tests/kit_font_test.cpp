#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include "lumora/uikit/kit_qt.h"

namespace lumora::sdk {
namespace {

constexpr char32_t kFullWidthColon = 0xFF1A;

// The glyph runs of `text` laid out in the kit's font, one per font the text needs.
QList<QGlyphRun> kitGlyphRuns(const QString& text) {
    QTextLayout layout(text, kitFont(16));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

// `text` drawn in the kit's font in black over the probe colour.
QImage kitTextPicture(const QString& text) {
    QImage image(48, 32, QImage::Format_ARGB32);
    image.fill(kProbeColor);
    QPainter painter(&image);
    painter.setFont(kitFont(16));
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 48, 32), Qt::AlignCenter, text);
    painter.end();
    return image;
}

// The kit's own family lacks the full-width colon of "Switch Hotkey："; it must come from the
// fallback family as a real glyph, not the box drawn for a character no font has.
TEST(KitFont, TheFullWidthColonIsDrawnFromTheFallbackFamily) {
    const QString text = QString::fromUtf8("Switch Hotkey\xEF\xBC\x9A");
    bool colonFound = false;
    for (const QGlyphRun& run : kitGlyphRuns(text)) {
        const QRawFont font = run.rawFont();
        if (font.familyName() == QLatin1String(kKitFontFamily)) {
            continue;
        }
        SCOPED_TRACE(font.familyName().toStdString());
        EXPECT_EQ(font.familyName(), QLatin1String(kKitFallbackFontFamily));
        EXPECT_TRUE(font.supportsCharacter(static_cast<char32_t>(kFullWidthColon)));
        ASSERT_EQ(run.glyphIndexes().size(), 1);
        EXPECT_NE(run.glyphIndexes().front(), 0u);  // glyph 0 is the font's box
        colonFound = true;
    }
    EXPECT_TRUE(colonFound) << "the colon was laid out in the kit's own family";

    // A code point no font assigns draws the box; the colon's picture is something else.
    const QImage colon = kitTextPicture(QString::fromUtf8("\xEF\xBC\x9A"));
    const QImage box = kitTextPicture(QString::fromUtf8("\xF3\xBF\xBF\xBD"));  // U+FFFFD, private use
    EXPECT_TRUE(colon != box) << "the colon draws as the box";
    EXPECT_TRUE(colon != kitTextPicture(QString())) << "the colon draws nothing";
}

}  // namespace
}  // namespace lumora::sdk
