#pragma once

#include <QImage>
#include <QRawFont>
#include <optional>

#include "symbol_table.h"

namespace lumora::artwork {

// Draws a rule's symbol into a transparent picture of the given pixel size: the glyph centred in it
// (above its label when it has one), or its layout's frames on a screen of 16:9.
class SymbolPainter {
public:
    SymbolPainter(QString fontFile, int labelPixels);

    // A null picture when the font lacks the glyph. A plate is filled under the symbol first.
    QImage paint(const SymbolRule& rule, QSize pixels, const QColor& colour,
                 const std::optional<QColor>& plate = std::nullopt) const;

private:
    QString fontFile_;
    int labelPixels_;
};

}  // namespace lumora::artwork
