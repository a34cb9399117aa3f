/*
 * Turns a JSON file of regular-expression rules into a SymbolTable and answers lookups by image
 * name. The helpers throw on a malformed rule, and readSymbolTable turns the exception into a
 * message that names the file, so a caller gets a whole table or none. Lookups go through a list
 * in file order and stop at the first match, so a specific rule has to stand before a general one.
 * The search is unanchored: an expression matches anywhere in a name unless it has its own ^ or $.
 */
#include "symbol_table.h"

#include <QDirIterator>
#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

namespace lumora::artwork {

namespace {

using SymbolJson = nlohmann::json;

// Throws nlohmann's or the regex library's errors; the caller turns them into a message.
std::regex expressionOf(const SymbolJson& rule) {
    return std::regex(rule.at("match").get<std::string>(), std::regex::ECMAScript | std::regex::optimize);
}

QColor validColour(const std::string& text) {
    const QColor colour = QColor::fromString(QString::fromStdString(text));
    if (!colour.isValid()) throw std::invalid_argument("not a colour: " + text);
    return colour;
}

std::vector<ColourRule> colourRules(const SymbolJson& list, const char* key) {
    std::vector<ColourRule> rules;
    for (const auto& rule : list) {
        // The key that holds the colour differs from list to list, while "match" is common to
        // them; a rule without either one throws.
        rules.push_back({expressionOf(rule), rule.at("match").get<std::string>(),
                         validColour(rule.at(key).get<std::string>())});
    }
    return rules;
}

SymbolRule symbolRule(const SymbolJson& rule) {
    SymbolRule symbol;
    symbol.match = expressionOf(rule);
    symbol.pattern = rule.at("match").get<std::string>();
    symbol.keep = rule.value("keep", false);
    if (rule.contains("glyph")) {
        // Written as hexadecimal digits, the way the font's codepoints are usually listed.
        const std::string digits = rule.at("glyph").get<std::string>();
        std::size_t used = 0;
        symbol.glyph = static_cast<char32_t>(std::stoul(digits, &used, 16));
        // stoul stops at the first character that is no hexadecimal digit: "e5g1" gives 0xe5 with
        // 2 of 4 characters used, and is refused. Zero is refused because it means "no glyph" in a
        // SymbolRule.
        if (used != digits.size() || symbol.glyph == 0)
            throw std::invalid_argument("not a codepoint: " + digits);
    }
    for (const auto& frame : rule.value("frames", SymbolJson::array())) {
        symbol.frames.emplace_back(frame.at(0).get<double>(), frame.at(1).get<double>(),
                                   frame.at(2).get<double>(), frame.at(3).get<double>());
    }
    symbol.label = QString::fromStdString(rule.value("label", std::string()));
    // A label alone is not enough: a rule needs a glyph, frames or "keep".
    if (!symbol.keep && symbol.glyph == 0 && symbol.frames.empty()) {
        throw std::invalid_argument("the rule " + symbol.pattern + " draws nothing");
    }
    return symbol;
}

}  // namespace

SymbolTableResult readSymbolTable(const std::string& file) {
    std::ifstream in(file);
    // Parsing without exceptions gives a discarded value on bad input, and a file that cannot be
    // opened ends up there too, as empty input.
    const auto json = SymbolJson::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return {std::nullopt, file + ": not a JSON object"};
    try {
        SymbolTable table;
        // "symbols" is required; the other lists and the label size have defaults.
        for (const auto& rule : json.at("symbols")) table.symbols.push_back(symbolRule(rule));
        table.colours = colourRules(json.value("colors", SymbolJson::array()), "color");
        table.plates = colourRules(json.value("plates", SymbolJson::array()), "plate");
        table.grounds = colourRules(json.value("grounds", SymbolJson::array()), "ground");
        table.labelPixels = json.value("labelPixels", table.labelPixels);
        return {std::move(table), {}};
    } catch (const std::exception& error) {
        return {std::nullopt, file + ": " + error.what()};
    }
}

const SymbolRule* symbolFor(const SymbolTable& table, const std::string& name) {
    const auto rule = std::find_if(table.symbols.begin(), table.symbols.end(),
                                   [&name](const SymbolRule& r) { return std::regex_search(name, r.match); });
    // The pointer leads into the table's own vector, so it holds only while the table lives
    // unchanged.
    return rule == table.symbols.end() ? nullptr : &*rule;
}

std::optional<QColor> colourFor(const std::vector<ColourRule>& rules, const std::string& name) {
    const auto rule = std::find_if(rules.begin(), rules.end(),
                                   [&name](const ColourRule& r) { return std::regex_search(name, r.match); });
    if (rule == rules.end()) return std::nullopt;
    return rule->colour;
}

std::optional<QColor> groundFor(const SymbolTable& table, const std::string& name) {
    if (auto plate = colourFor(table.plates, name)) return plate;
    return colourFor(table.grounds, name);
}

std::vector<std::string> bundleImageNames(const QString& folder) {
    std::vector<std::string> names;
    // The root ends in exactly one slash, so cutting its length off "icons/a/b.png" leaves
    // "a/b.png", and "a/b" without the extension.
    const QString root = folder.endsWith('/') ? folder : folder + '/';
    QDirIterator files(folder, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith("@2x.png")) continue;
        names.push_back(path.mid(root.size()).chopped(4).toStdString());
    }
    // The iterator promises no order; sorting makes the list the same on every run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace lumora::artwork
