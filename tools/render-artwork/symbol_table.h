#pragma once

// A plug-in's table of symbols: which icon-font glyph (or drawn layout) each image name of its bundle
// shows, in which colour, and on which ground the page lays it. The names themselves come from the
// plug-in's own name functions (its generator draws a stand-in for every one); the table's rules are
// regular expressions over those names, the first that matches wins.
#include <QColor>
#include <QRectF>
#include <QString>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace lumora::artwork {

struct SymbolRule {
    std::regex match;
    std::string pattern;  // the expression as written, for messages
    char32_t glyph = 0;   // a codepoint of the icon font; 0: none
    // A layout drawn as rectangles, as fractions of a screen; a later frame is cut out of those under it.
    std::vector<QRectF> frames;
    QString label;      // a word drawn under the glyph at the table's one label size
    bool keep = false;  // the generator's own drawing is kept (pictures, not text in a box)
};

struct ColourRule {
    std::regex match;
    std::string pattern;
    QColor colour;
};

struct SymbolTable {
    std::vector<SymbolRule> symbols;
    std::vector<ColourRule> colours;
    std::vector<ColourRule> plates;   // a rounded ground drawn as part of the image (a tab)
    std::vector<ColourRule> grounds;  // what the page paints under the image
    int labelPixels = 14;
};

// Reads a table; an error message instead when the file or one of its rules is malformed.
struct SymbolTableResult {
    std::optional<SymbolTable> table;
    std::string error;
};
SymbolTableResult readSymbolTable(const std::string& file);

const SymbolRule* symbolFor(const SymbolTable& table, const std::string& name);
std::optional<QColor> colourFor(const std::vector<ColourRule>& rules, const std::string& name);
// What an image's symbol is seen against: its own plate, else the page's ground; none when unknown.
std::optional<QColor> groundFor(const SymbolTable& table, const std::string& name);

// Every image of a bundle folder as its name (the path under the folder without ".png"); the "@2x"
// copies are left out, they follow their image.
std::vector<std::string> bundleImageNames(const QString& folder);

}  // namespace lumora::artwork
