// Draws the plug-in's placeholder images into its packaged bundle: a labelled square for every image
// name the pages ask for (tiles, arrows, sidebar icons), one set per look, from the same name functions
// the code uses. Run at build time; real artwork can replace the files.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "model/pellora.h"
#include "model/preset_strip.h"

namespace {

// The look's colour, from the folder or prefix of the name.
QColor lookColor(const QString& name) {
    if (name.startsWith("Gaming_QTV") || name.startsWith("QOR")) {
        return QColor("#FF1929");
    }
    if (name.startsWith("STD")) {
        return QColor("#FFFFFF");
    }
    return QColor("#CDAC83");
}

void draw(const QString& name, const QString& file) {
    const bool arrow = name.contains("Arrow");
    const QSize size = arrow ? QSize(36, 104) : QSize(48, 48);
    QImage image(size * 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = lookColor(name);
    const QString state = name.section('_', -1);
    if (state == "d") {
        color.setAlphaF(0.35);
    } else if (state == "s") {
        color = color.darker(160);
    }
    const QRectF box(2, 2, size.width() - 4, size.height() - 4);
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    if (arrow) {
        const bool left = name.contains("Left");
        const double cx = size.width() / 2.0, cy = size.height() / 2.0;
        painter.drawLine(QPointF(cx + (left ? 6 : -6), cy - 10), QPointF(cx + (left ? -6 : 6), cy));
        painter.drawLine(QPointF(cx + (left ? -6 : 6), cy), QPointF(cx + (left ? 6 : -6), cy + 10));
    } else {
        painter.drawRoundedRect(box, 6, 6);
        // The preset's own part of the name, shortened, as the label.
        QString label = name.section('/', -1).section('_', -2, -2);
        // On one line, the font made smaller until the label fits: a word broken across lines is cut.
        label = label.left(8);
        QFont font("DejaVu Sans", 8);
        while (font.pointSizeF() > 4 && QFontMetricsF(font).horizontalAdvance(label) > box.width() - 4) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
        }
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, label);
    }
    painter.end();
    QDir().mkpath(QFileInfo(file).path());
    image.save(file);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = args.indexOf("--out");
    if (args.contains("--help") || at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: pellora-placeholder-images --out DIR\n");
        return args.contains("--help") ? 0 : 2;
    }
    const QString out = args[at + 1];
    auto names = lumora::presets::allStripImageNames();
    for (const auto& icon : lumora::presets::sidebarIconNames()) {
        names.push_back(icon);
    }
    QFile list(out + "/placeholder-images.txt");
    QDir().mkpath(out);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "pellora-placeholder-images: cannot write %s\n", qPrintable(list.fileName()));
        return 1;
    }
    for (const auto& name : names) {
        const QString qname = QString::fromStdString(name);
        draw(qname, out + "/" + qname + ".png");
        list.write((name + "\n").c_str());
    }
    return 0;
}
