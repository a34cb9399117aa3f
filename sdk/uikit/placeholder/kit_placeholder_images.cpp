// Draws the kit's placeholder images into a resource folder: simple glyphs, one set per look, so that
// every image the kit names is found. Run at build time; the real artwork can replace the files.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

enum class Glyph { chevronDown, chevronUp, checkmark, xmark, xmarkApp, questionmark };

// One square picture to draw. The name has no suffix and may hold a folder, as in
// "velmor/combobox_down_n"; the size is in pixels.
struct Placeholder {
    QString name;
    Glyph glyph;
    QColor color;
    int size;
};

// Points are fractions of the side `s`, with y growing downwards. At 16 pixels chevronDown runs
// from about (3.2, 6.1) through (8, 10.6) to (12.8, 6.1). The paths are meant to be stroked, so
// most are open lines.
QPainterPath glyphPath(Glyph glyph, double s) {
    QPainterPath path;
    switch (glyph) {
        case Glyph::chevronDown:
            path.moveTo(s * 0.2, s * 0.38);
            path.lineTo(s * 0.5, s * 0.66);
            path.lineTo(s * 0.8, s * 0.38);
            break;
        case Glyph::chevronUp:
            path.moveTo(s * 0.2, s * 0.62);
            path.lineTo(s * 0.5, s * 0.34);
            path.lineTo(s * 0.8, s * 0.62);
            break;
        case Glyph::checkmark:
            path.moveTo(s * 0.18, s * 0.52);
            path.lineTo(s * 0.42, s * 0.74);
            path.lineTo(s * 0.84, s * 0.28);
            break;
        case Glyph::xmark:
        // Shares the cross with xmark and adds a rounded frame around it.
        case Glyph::xmarkApp:
            path.moveTo(s * 0.28, s * 0.28);
            path.lineTo(s * 0.72, s * 0.72);
            path.moveTo(s * 0.72, s * 0.28);
            path.lineTo(s * 0.28, s * 0.72);
            if (glyph == Glyph::xmarkApp) {
                path.addRoundedRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), s * 0.18, s * 0.18);
            }
            break;
        case Glyph::questionmark:
            path.moveTo(s * 0.32, s * 0.34);
            path.cubicTo(s * 0.32, s * 0.12, s * 0.70, s * 0.12, s * 0.70, s * 0.34);
            path.cubicTo(s * 0.70, s * 0.48, s * 0.50, s * 0.48, s * 0.50, s * 0.62);
            // The dot of the question mark is a very short line, about one pixel at size 24; the
            // round caps of the pen in draw turn it into a dot.
            path.moveTo(s * 0.50, s * 0.78);
            path.lineTo(s * 0.50, s * 0.82);
            break;
    }
    return path;
}

// Draws one picture and writes it as a PNG below `out`, replacing a file of that name. False means
// that the file could not be written.
bool draw(const Placeholder& p, const QDir& out) {
    QImage image(p.size, p.size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The line is a tenth of the size wide, 1.6 at 16 pixels and 2.4 at 24, but not thinner than
    // 1.5. No brush is set, so the chevrons stay lines and are not filled.
    painter.setPen(QPen(p.color, std::max(1.5, p.size / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(glyphPath(p.glyph, p.size));
    // Painting has to be finished before the image is saved.
    painter.end();
    const QString file = out.filePath(p.name + ".png");
    // The name may contain a look's folder, which save does not create. If creating it fails, the
    // save below fails too and reports it.
    QDir().mkpath(QFileInfo(file).path());
    return image.save(file, "PNG");
}

// Gives 36 pictures: 11 for each of the three looks (two chevrons in four states, two model title
// chevrons and a checkmark) and three shared symbols. The names are what the pictures are found
// by, so a renamed entry no longer serves a lookup under its old name.
std::vector<Placeholder> sdkPlaceholders() {
    struct Look {
        QString folder;
        QColor normal, hovered, pressed, disabled, modelTitle, check;
    };
    const Look looks[] = {
        {"velmor", QColor("#CDAC83"), QColor("#FADEBD"), QColor("#9A7A59"), QColor("#404552"),
         QColor("#EBEBEB"), QColor("#CDAC83")},
        {"qor", QColor("#FFFFFF"), QColor("#00D5FF"), QColor("#FF0050"), QColor("#5E5E5E"), QColor("#FFFFFF"),
         QColor("#FFFFFF")},
        {"standard", QColor("#333333"), QColor("#006CE1"), QColor("#003A7A"), QColor("#B3B3B3"),
         QColor("#FFFFFF"), QColor("#006CE1")},
    };
    std::vector<Placeholder> list;
    for (const Look& look : looks) {
        // The letter ends the file name and stands for the state whose colour is used: normal,
        // hovered, pressed or disabled.
        const std::pair<const char*, QColor> states[] = {
            {"n", look.normal}, {"h", look.hovered}, {"p", look.pressed}, {"d", look.disabled}};
        for (const auto& [letter, color] : states) {
            list.push_back({look.folder + "/combobox_down_" + letter, Glyph::chevronDown, color, 16});
            list.push_back({look.folder + "/combobox_up_" + letter, Glyph::chevronUp, color, 16});
        }
        list.push_back(
            {look.folder + "/combobox_down_n_modelTitle", Glyph::chevronDown, look.modelTitle, 16});
        list.push_back({look.folder + "/combobox_up_n_modelTitle", Glyph::chevronUp, look.modelTitle, 16});
        list.push_back({look.folder + "/combobox_checkmark", Glyph::checkmark, look.check, 16});
    }
    // Stand-ins for the platform's symbol images that the kit's records start from.
    list.push_back({"xmark", Glyph::xmark, QColor("#8A8F9C"), 24});
    list.push_back({"xmark.app", Glyph::xmarkApp, QColor("#8A8F9C"), 24});
    list.push_back({"questionmark", Glyph::questionmark, QColor("#8A8F9C"), 24});
    return list;
}

}  // namespace

// Exits with 0 on success or after printing the help, 1 when a file cannot be written and 2 when
// --out or its value is absent.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help") || args.contains("-h")) {
        std::printf("usage: kit-placeholder-images --out DIR\n");
        return 0;
    }
    const int at = args.indexOf("--out");
    // `--out` as the last argument has no folder after it and counts as a usage error as well.
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: kit-placeholder-images --out DIR\n");
        return 2;
    }
    const QDir out(args.at(at + 1));
    QStringList drawn;
    for (const Placeholder& p : sdkPlaceholders()) {
        // The first failure ends the run. Pictures already written stay, but the list is not
        // written.
        if (!draw(p, out)) {
            std::fprintf(stderr, "kit-placeholder-images: could not write %s\n", qPrintable(p.name));
            return 1;
        }
        drawn << p.name + ".png";
    }
    // Written last, one name per line, so a run that fails on a picture leaves no new list. The
    // folder exists by now, because draw created it along with the first picture's own folder.
    QFile list(out.filePath("placeholder-images.txt"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        list.write((drawn.join('\n') + '\n').toUtf8()) < 0) {
        std::fprintf(stderr, "kit-placeholder-images: could not write the list\n");
        return 1;
    }
    return 0;
}
