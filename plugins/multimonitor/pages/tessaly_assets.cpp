// Writes the packaged bundle's placeholder images and named colours for every name the look functions
// produce: tessaly-assets --out DIR [--base Colors.json]. Run at build time; real artwork and colours
// of the same names replace the files (images already in DIR are kept, colours of --base win).
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "pages/asset_catalogue.h"

namespace {

using lumora::multimonitor::assetCatalogue;
using lumora::multimonitor::ImageSpec;

// Our values for the named colours; names ending in six hexadecimal digits carry their own value.
const std::map<std::string, std::string>& colourValues() {
    static const std::map<std::string, std::string> values{
        {"Velmor_primary", "#4C8DFF"},
        {"Velmor_primary_variant", "#7DAEFF"},
        {"Velmor_on_error", "#FFFFFF"},
        {"Velmor_on_primary", "#FFFFFF"},
        {"Velmor_on_surface", "#C9CED8"},
        {"Velmor_secondary", "#8A94A6"},
        {"Velmor_notification_badge_g", "#3A4252"},
        {"Velmor_layout_bg_h", "#4C8DFF"},
        {"Velmor_layout_border_h", "#7DAEFF"},
        {"Velmor_background", "#101318"},
        {"STD_title", "#1E2128"},
        {"STD_subtitle", "#5C6370"},
        {"STD_gray_20", "#D5D8DE"},
        {"STD_gray_80", "#3C4048"},
        {"STD_mode_btn_2_n", "#2B2F36"},
        {"STD_mode_btn_2_s", "#D6E4FF"},
        {"STD_blue_20", "#EEF3FF"},
        {"STD_blue_80", "#D6E4FF"},
        {"STD_disable", "#B8BCC4"},
        {"STD_primary", "#2F6BD8"},
        {"STD_secondary", "#5B8DEF"},
        {"STD_check_box_border", "#9AA0AA"},
        {"STD_radio_btn_unselected_h_p", "#6B7280"},
        {"STD_pip_pbp_radio_blue", "#2F6BD8"},
        {"STD_pip_pbp_edit_line", "#C5CAD3"},
    };
    return values;
}

std::string colourValue(const std::string& name) {
    if (auto it = colourValues().find(name); it != colourValues().end()) {
        return it->second;
    }
    const auto underscore = name.rfind('_');
    const std::string tail = underscore == std::string::npos ? "" : name.substr(underscore + 1);
    if (tail.size() == 6 && tail.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
        return "#" + tail;
    }
    std::fprintf(stderr, "tessaly-assets: no value for the colour %s, grey used\n", name.c_str());
    return "#808080";
}

// The look's accent and ground, read from the name's look part.
struct Tint {
    QColor accent;
    QColor ground;
};
Tint tintOf(const QString& name) {
    if (name.contains("qor", Qt::CaseInsensitive)) return {QColor("#FF0050"), QColor("#1A1A1A")};
    if (name.contains("_kr_") || name.startsWith("Velmor")) return {QColor("#4C8DFF"), QColor("#1B2230")};
    return {QColor("#2F6BD8"), QColor("#EEF3FF")};
}

bool drawImage(const QString& name, const ImageSpec& spec, const QDir& out) {
    const int w = spec.size.width;
    const int h = spec.size.height;
    // At the size the pages draw it: an image is shown at its own size.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const Tint tint = tintOf(name);
    // The state is the name's suffix: "_d", "_d_off" (switched off), "_d_on" (limit reached). A shape
    // word may hold "_d_" as well (layout 10's "quarter_half_d_n").
    const bool disabled = name.endsWith("_d") || name.endsWith("_d_off") || name.endsWith("_d_on");
    const bool strong = name.endsWith("_s") || name.endsWith("_p");
    const bool hovered = name.endsWith("_h");
    QColor accent = disabled ? QColor("#7A7F88") : tint.accent;
    if (hovered) accent = accent.lighter(130);
    const QRectF box(1, 1, w - 2, h - 2);
    if (spec.sketch.frames.empty()) {
        // Symbols (a text on a small image) lie on the control that shows them: no ground of their own.
        const bool symbol = !spec.sketch.text.empty() && w < 45;
        if (!symbol) {
            QPainterPath shape;
            shape.addRoundedRect(box, 4, 4);
            painter.fillPath(shape, strong ? accent : tint.ground);
            painter.setPen(QPen(accent, 1));
            painter.drawPath(shape);
        }
        if (!spec.sketch.text.empty()) {
            const QString text = QString::fromStdString(spec.sketch.text);
            QFont font("DejaVu Sans");
            int pixels = std::max(6, h / 2);
            font.setPixelSize(pixels);
            while (pixels > 6 && QFontMetrics(font).horizontalAdvance(text) > box.width() - 6) {
                font.setPixelSize(--pixels);
            }
            painter.setFont(font);
            // A symbol must show on the key's ground and on its chosen (accent) background alike.
            const QColor symbolColour = strong ? QColor(Qt::white) : QColor("#8C93A0");
            painter.setPen(symbol ? symbolColour : strong ? tint.ground : accent);
            painter.drawText(box, Qt::AlignCenter, text);
        }
    } else {
        const QRectF screen = box.adjusted(2, 6, -2, -6);
        for (std::size_t i = 0; i < spec.sketch.frames.size(); ++i) {
            const auto& f = spec.sketch.frames[i];
            const QRectF frame(screen.x() + f.x * screen.width(), screen.y() + f.y * screen.height(),
                               f.width * screen.width(), f.height * screen.height());
            const bool marked =
                static_cast<int>(i) == spec.sketch.marked || (strong && spec.sketch.marked < 0);
            painter.fillRect(frame.adjusted(1, 1, -1, -1),
                             marked ? accent : accent.darker(disabled ? 100 : 160));
        }
    }
    painter.end();
    return image.save(out.filePath(name + ".png"), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = args.indexOf("--out");
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: tessaly-assets --out DIR [--base Colors.json]\n");
        return 2;
    }
    const QDir out(args.at(at + 1));
    if (!out.mkpath(".")) {
        std::fprintf(stderr, "tessaly-assets: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    nlohmann::json colours = nlohmann::json::object();
    if (const int base = args.indexOf("--base"); base >= 0 && base + 1 < args.size()) {
        std::ifstream in(args.at(base + 1).toStdString());
        colours = nlohmann::json::parse(in, nullptr, false);
        if (!colours.is_object()) {
            std::fprintf(stderr, "tessaly-assets: %s is not a JSON object\n", qPrintable(args.at(base + 1)));
            return 1;
        }
    }
    const auto catalogue = assetCatalogue();
    for (const std::string& name : catalogue.colours) {
        if (!colours.contains(name)) colours[name] = colourValue(name);
    }
    for (const auto& [name, spec] : catalogue.images) {
        const QString file = QString::fromStdString(name);
        if (!QFile::exists(out.filePath(file + ".png")) && !drawImage(file, spec, out)) {
            std::fprintf(stderr, "tessaly-assets: could not write %s\n", name.c_str());
            return 1;
        }
    }
    std::ofstream json(out.filePath("Colors.json").toStdString(), std::ios::trunc);
    json << colours.dump(2) << '\n';
    return json ? 0 : 1;
}
