// Renders the project's SVG artwork to PNG files at build time, each at its size in points and at twice
// that ("@2x"), into the bundles the list names; or draws a plug-in's symbols from the icon font over the
// stand-ins its generator drew into its bundle, at their size. Usage:
//   lumora-render-artwork --list images.json --sources DIR --bundle NAME=DIR ... [--stamp FILE]
//   lumora-render-artwork --symbols TABLE.json --font FONT.ttf --into DIR [--stamp FILE]
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "symbol_painter.h"
#include "symbol_table.h"

namespace {

// Two separate paths share one stamp format: one rasterises SVG sources listed in JSON, the other
// repaints a folder's existing PNGs from a table of symbol rules. main gathers the options first
// and takes the symbol path whenever --symbols is given, even beside --list. On the list path
// expand flattens the JSON into Render records, and main finds each record's folder, recolours the
// SVG text and hands it to draw once per scale. Both paths collect the names they wrote and pass
// them to writeStamp last, so a failure while drawing leaves the stamp untouched.
struct Render {
    std::string bundle;
    std::string name;
    std::string source;
    int width = 0;
    int height = 0;
    std::string color;  // replaces currentColor in the source; empty: the source as it is
};

// Does not return, which lets callers use it as a guard and dereference the checked value on the
// next line. PNGs written before the call stay on disk.
void fail(const std::string& message) {
    std::fprintf(stderr, "lumora-render-artwork: %s\n", message.c_str());
    std::exit(1);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: "a" to "aa" turns "aba" into "aabaa". The searched text must not
    // be empty, as it would match forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The list's entries with {look} and {state} expanded over their colour table.
std::vector<Render> expand(const nlohmann::json& list) {
    std::vector<Render> renders;
    for (const auto& image : list.at("images")) {
        // A missing key or a wrong type throws a json exception, which main turns into a message
        // naming the list. Only "color" may be absent.
        Render base{image.at("bundle").get<std::string>(), image.at("name").get<std::string>(),
                    image.at("source").get<std::string>(), image.at("size").at(0).get<int>(),
                    image.at("size").at(1).get<int>(),     image.value("color", std::string())};
        if (!image.contains("colors")) {
            renders.push_back(base);
            continue;
        }
        // "colors" is either the name of a table shared under the list's top-level "colors" or a
        // table written in the entry itself.
        const nlohmann::json& table = image.at("colors").is_string()
                                          ? list.at("colors").at(image.at("colors").get<std::string>())
                                          : image.at("colors");
        for (const auto& [key, color] : table.items()) {
            // "look" or "look/state"
            const auto slash = key.find('/');
            // For the name "play-{look}-{state}", the key "dark/hover" gives "play-dark-hover". A
            // key without a slash, such as "dark", fills {look} with the whole key and leaves
            // {state} as it stands.
            Render render = base;
            render.name = replaced(render.name, "{look}", key.substr(0, slash));
            if (slash != std::string::npos) {
                render.name = replaced(render.name, "{state}", key.substr(slash + 1));
            }
            // The table's colour takes the place of the entry's own "color".
            render.color = color.get<std::string>();
            renders.push_back(render);
        }
    }
    return renders;
}

bool draw(const Render& render, const QByteArray& svg, const QString& file, int scale) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        return false;
    }
    QImage image(render.width * scale, render.height * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without the fill they would show wherever the SVG
    // paints nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Drawing the vectors into the scaled rectangle keeps "@2x" sharp: 24 by 16 at scale 2 is
    // rendered straight to 48 by 32.
    renderer.render(&painter, QRectF(0, 0, image.width(), image.height()));
    painter.end();
    // The result is not checked here; a folder that could not be made shows up as a failed save.
    QDir().mkpath(QFileInfo(file).path());
    return image.save(file, "PNG");
}

// The files written, one a line: the build rule's output.
void writeStamp(const std::string& stamp, const QStringList& written) {
    if (stamp.empty()) return;
    QFile out(QString::fromStdString(stamp));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write((written.join('\n') + '\n').toUtf8()) < 0) {
        fail("cannot write " + stamp);
    }
}

// Each image of the folder that a rule of the table draws is drawn again from it, at the pixel size of
// the stand-in it replaces; a rule that matches no image fails, as the names it was written for changed.
QStringList drawSymbols(const std::string& tableFile, const QString& fontFile, const QString& folder) {
    using namespace lumora::artwork;
    const SymbolTableResult read = readSymbolTable(tableFile);
    if (!read.table) fail(read.error);
    const SymbolTable& table = *read.table;
    const SymbolPainter painter(fontFile, table.labelPixels);
    // One flag per rule, at the same index as in table.symbols.
    std::vector<bool> used(table.symbols.size(), false);
    QStringList written;
    for (const std::string& name : bundleImageNames(folder)) {
        const SymbolRule* rule = symbolFor(table, name);
        if (rule == nullptr) continue;
        // The pointer difference is the rule's index, so symbolFor has to return a pointer into
        // this very vector. Marking comes before the keep test, so a rule that only preserves its
        // image still counts as matched.
        used[static_cast<std::size_t>(rule - table.symbols.data())] = true;
        if (rule->keep) continue;
        const auto colour = colourFor(table.colours, name);
        if (!colour) fail(tableFile + ": no colour for " + name);
        const QString file = folder + "/" + QString::fromStdString(name) + ".png";
        // Has to be read before the save below overwrites the same file.
        const QSize size = QImageReader(file).size();
        if (!size.isValid()) fail("cannot read " + file.toStdString());
        const QImage image = painter.paint(*rule, size, *colour, colourFor(table.plates, name));
        if (image.isNull()) fail(fontFile.toStdString() + " has no glyph for the rule " + rule->pattern);
        if (!image.save(file, "PNG")) fail("cannot write " + file.toStdString());
        written << file;
    }
    // Runs after the loop, since only then is it known which rules went unmatched; the images are
    // already repainted by this point.
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (!used[i]) fail(tableFile + ": the rule " + table.symbols[i].pattern + " matches no image");
    }
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before fonts can be used, so it precedes both paths.
    QGuiApplication application(argc, argv);
    std::string listFile, sources, stamp, symbols;
    QString font, into;
    std::map<std::string, QString> bundles;
    const QStringList args = application.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == "--help") {
            std::printf(
                "usage: lumora-render-artwork --list images.json --sources DIR --bundle NAME=DIR ... "
                "[--stamp FILE]\n"
                "       lumora-render-artwork --symbols TABLE.json --font FONT.ttf --into DIR [--stamp "
                "FILE]\n");
            return 0;
        }
        // Every option other than --help takes a value, which the next line consumes by advancing
        // i.
        if (i + 1 >= args.size()) fail(arg.toStdString() + " needs a value");
        const QString value = args.at(++i);
        if (arg == "--list") {
            listFile = value.toStdString();
        } else if (arg == "--sources") {
            sources = value.toStdString();
        } else if (arg == "--symbols") {
            symbols = value.toStdString();
        } else if (arg == "--font") {
            font = value;
        } else if (arg == "--into") {
            into = value;
        } else if (arg == "--stamp") {
            stamp = value.toStdString();
        } else if (arg == "--bundle" && value.contains('=')) {
            // Splits at the first '=' only: "ui=/out/a=b" maps "ui" to "/out/a=b". A name given
            // twice keeps the last folder.
            bundles[value.section('=', 0, 0).toStdString()] = value.section('=', 1);
        } else {
            fail("unknown argument " + arg.toStdString());
        }
    }
    if (!symbols.empty()) {
        if (font.isEmpty() || into.isEmpty()) fail("--symbols needs --font and --into");
        writeStamp(stamp, drawSymbols(symbols, font, into));
        return 0;
    }
    if (listFile.empty() || sources.empty()) fail("needs --list and --sources");
    std::ifstream in(listFile);
    // With exceptions off, a file that cannot be opened and one with malformed JSON both come back
    // as discarded.
    const auto list = nlohmann::json::parse(in, nullptr, false);
    if (list.is_discarded()) fail("cannot read " + listFile);

    std::vector<Render> renders;
    // The whole list is expanded before the first PNG is written, so a malformed entry stops the
    // run with no output touched.
    try {
        renders = expand(list);
    } catch (const nlohmann::json::exception& error) {
        fail(listFile + ": " + error.what());
    }
    QStringList written;
    for (const Render& render : renders) {
        const auto bundle = bundles.find(render.bundle);
        if (bundle == bundles.end()) fail("no folder given for the bundle " + render.bundle);
        QFile source(QString::fromStdString(sources + "/" + render.source));
        if (!source.open(QIODevice::ReadOnly)) fail("cannot read " + render.source);
        std::string text = source.readAll().toStdString();
        if (!render.color.empty()) text = replaced(text, "currentColor", render.color);
        const QByteArray svg = QByteArray::fromStdString(text);
        const QString stem = bundle->second + "/" + QString::fromStdString(render.name);
        for (const auto& [scale, suffix] : {std::pair{1, ""}, std::pair{2, "@2x"}}) {
            const QString file = stem + suffix + ".png";
            if (!draw(render, svg, file, scale)) fail("cannot render " + file.toStdString());
            written << file;
        }
    }
    writeStamp(stamp, written);
    return 0;
}
