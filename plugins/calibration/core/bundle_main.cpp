// Draws the packaged bundle of the plug-in at build time: "Colors.json" with every named colour the
// pages use and, in a build with Qt, a placeholder image for every image name the pages and sidebar
// entries use (one set per look, from the same name functions). The real artwork can replace the images.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bundle_assets.h"

#ifdef CHROMASET_DRAWS_IMAGES
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#endif

namespace {

using lumora::calibration::bundleColorNames;
using lumora::calibration::bundleImageNames;

// Each name carries its value after the "#".
bool writeColors(const std::filesystem::path& folder) {
    std::ofstream json(folder / "Colors.json", std::ios::trunc);
    const auto names = bundleColorNames();
    json << "{\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        json << "  \"" << name << "\": \"#" << name.substr(name.find('#') + 1) << "\""
             << (i + 1 < names.size() ? "," : "") << "\n";
    }
    json << "}\n";
    return static_cast<bool>(json);
}

#ifdef CHROMASET_DRAWS_IMAGES

QColor lookColor(const QString& name) {
    if (name.startsWith("QOR_")) {
        return QColor("#FF0050");
    }
    if (name.startsWith("STD_")) {
        return QColor("#006CE1");
    }
    return QColor("#CDAC83");
}

// The word a name stands for: what lies between the fixed stem and the state suffix.
QString wordOf(const QString& name) {
    QString word = name.section('_', -2, -2);
    return word.isEmpty() ? name : word;
}

QSize sizeOf(const QString& name) {
    if (name.contains("sidebar_icon")) return {24, 24};
    if (name.endsWith("_icon_osd_control_n")) return {262, 262};
    if (name.endsWith("setting1_h")) return {146, 70};
    if (name.endsWith("setting2_h")) return {126, 126};
    if (name.contains("color_calibration_mode") || name == "info.circle.fill") return {48, 48};
    return {32, 32};
}

void drawAccessory(QPainter& p, const QColor& accent) {
    p.setPen(QPen(QColor(140, 144, 156), 3));
    p.setBrush(QColor(60, 64, 76));
    p.drawRoundedRect(QRectF(20, 20, 222, 222), 40, 40);
    p.setBrush(QColor(36, 39, 47));
    p.drawEllipse(QPointF(131, 150), 62, 62);
    p.setPen(QPen(accent, 2));
    p.drawEllipse(QPointF(131, 150), 40, 40);
    // The key seats under the input (42, 37), top keys (6.5, 116) and (39, 192) and exit (117, 224) icons.
    p.setPen(QPen(QColor(140, 144, 156), 2));
    p.setBrush(QColor(46, 50, 60));
    for (const QPointF& at : {QPointF(53, 58), QPointF(132, 22), QPointF(208, 55), QPointF(240, 133)}) {
        p.drawEllipse(at, 20, 20);
    }
}

bool draw(const QString& name, const QDir& out) {
    const QSize size = sizeOf(name);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor accent = lookColor(name);
    const QRectF box(1, 1, size.width() - 2, size.height() - 2);
    if (sizeOf(name).width() == 262) {
        drawAccessory(p, accent);
    } else if (name.endsWith("_h")) {
        QColor glow = accent;
        glow.setAlpha(110);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(box);
    } else if (name == "info.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#8A8F9C"));
        p.drawEllipse(box);
        p.setPen(Qt::white);
        p.setFont(QFont("DejaVu Sans", 26, QFont::Bold));
        p.drawText(box, Qt::AlignCenter, "i");
    } else {
        const bool selected = name.endsWith("_s");
        p.setPen(QPen(accent, std::max(1.5, size.width() / 16.0)));
        p.setBrush(selected ? accent : Qt::transparent);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), size.width() / 5.0, size.width() / 5.0);
        p.setPen(selected ? Qt::white : accent);
        p.setFont(QFont("DejaVu Sans", std::max(6, size.width() / 4), QFont::Bold));
        p.drawText(box, Qt::AlignCenter, wordOf(name).left(3).toUpper());
    }
    p.end();
    return image.save(out.filePath(name + ".png"), "PNG");
}

#endif

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::filesystem::path out;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--out") {
            out = args[i + 1];
        }
    }
    for (const auto& arg : args) {
        if (arg == "--help") {
            std::printf("usage: chromaset-bundle --out DIR\n");
            return 0;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: chromaset-bundle --out DIR\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(out, error);
    std::ofstream list(out / "placeholder-images.txt", std::ios::trunc);
#ifdef CHROMASET_DRAWS_IMAGES
    QGuiApplication app(argc, argv);
    const QDir folder(QString::fromStdString(out.string()));
    for (const std::string& name : bundleImageNames()) {
        if (!draw(QString::fromStdString(name), folder)) {
            std::fprintf(stderr, "chromaset-bundle: could not write %s\n", name.c_str());
            return 1;
        }
        list << name << ".png\n";
    }
#endif
    if (!writeColors(out) || !list) {
        std::fprintf(stderr, "chromaset-bundle: could not write into %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
