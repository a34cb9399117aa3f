/*
 * Turns theme keys into look tables, and the rows of those tables into colours and gradients. A
 * row is either computed directly or looked up by name in a bundle's colour catalogue, which is
 * loaded on first use and kept for the life of the process. Errors are treated in two ways: an
 * unknown theme key or a literal that does not parse aborts the program, while a colour name that
 * is found nowhere quietly becomes clear. The initial theme and appearance and the list of themes
 * are defined here as well.
 */
#include "lumora/uikit/theme_table.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "kit_fatal.h"
#include "theme_table_data.h"

namespace lumora::sdk {

void kitFatalError(const char* message) {
    std::fprintf(stderr, "Fatal error: %s\n", message);
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

namespace {

using Catalog = std::map<std::string, Color, std::less<>>;

// A bundle's "Colors.json" ({"name": "#RRGGBB", ...}), read once per bundle folder.
const Catalog& catalogOf(const BundlePtr& bundle) {
    // Guards the map during lookup and loading. The reference returned is used after the lock is
    // gone, which works because std::map never moves its elements and a catalogue is filled only
    // by the call that inserted it, while that call still holds the lock.
    static std::mutex mutex;
    static std::map<std::filesystem::path, Catalog> catalogs;
    static const Catalog empty;
    // A null bundle acts as a catalogue without names, so callers need no check of their own and
    // namedColor goes on to its next step.
    if (!bundle) {
        return empty;
    }
    std::lock_guard lock(mutex);
    // The entry is created before the file is read. If the file is missing or malformed, the empty
    // catalogue stays and later calls do not try again; a changed file is not picked up until the
    // process restarts.
    auto [it, inserted] = catalogs.try_emplace(bundle->root());
    if (inserted) {
        if (auto path = bundle->pathForResource("Colors", "json")) {
            std::ifstream in(*path);
            // Parsing without exceptions: an unreadable or broken file gives a discarded value,
            // which is not an object, so the loop is skipped.
            const auto json = nlohmann::json::parse(in, nullptr, false);
            if (json.is_object()) {
                for (const auto& [name, value] : json.items()) {
                    // Rows are judged one by one: a value that is not a string, or not a colour,
                    // drops just that name, which then counts as missing in lookUp.
                    if (value.is_string()) {
                        if (auto color = Color::fromHex(value.get<std::string>())) {
                            it->second.emplace(name, *color);
                        }
                    }
                }
            }
        }
    }
    return it->second;
}

// The catalogue's std::less<> comparator lets find take the string_view directly, without building
// a std::string for each lookup.
std::optional<Color> lookUp(const Catalog& catalog, std::string_view name) {
    auto it = catalog.find(name);
    return it == catalog.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace

// Searches the given bundle first, then the SDK's own, so a name in the application's catalogue
// wins over the same name in the SDK's. A name in neither gives clear, so a misspelt name shows up
// as something invisible rather than as an error.
Color namedColor(std::string_view name, const BundlePtr& bundle) {
    if (auto color = lookUp(catalogOf(bundle), name)) {
        return *color;
    }
    if (auto color = lookUp(catalogOf(sdkResourceBundle()), name)) {
        return *color;
    }
    return Color::clear();
}

namespace theme_data {

Color resolveColor(const ColorSpec& spec) {
    switch (spec.kind) {
        case ColorSpec::Kind::literal: {
            auto color = Color::fromHex(spec.text);
            if (!color) {
                // Literals are written in the source tables, so one that does not parse is a
                // programming error and stops the program. It shows on the first lookup of that
                // row, not at start-up, because rows are resolved on demand.
                kitFatalError("a look table holds a colour literal that does not parse");
            }
            // The row's opacity is a factor, not a replacement: a literal that is half opaque by
            // itself and carries 0.5 ends at 0.25. With the default of 1 the literal keeps its own
            // opacity.
            return color->withOpacity(color->alpha * spec.alpha);
        }
        case ColorSpec::Kind::components:
            return Color{spec.red, spec.green, spec.blue, spec.alpha};
        case ColorSpec::Kind::clear:
            return Color::clear();
        case ColorSpec::Kind::white:
            return Color::white();
        case ColorSpec::Kind::black:
            return Color::black();
        case ColorSpec::Kind::title:
            return namedColor(spec.text, sdkResourceBundle());
        case ColorSpec::Kind::app:
            return namedColor(spec.text, mainBundle());
    }
    // Each enumerator is handled above; this line covers a kind value outside the enumeration.
    return Color::clear();
}

Gradient resolveGradient(const GradientSpec& spec) {
    Gradient gradient;
    // Reads just the first count slots. The array has room for three and its unused slots are
    // clear specs, so walking the whole array would add transparent stops: a row made from one
    // colour must give a gradient with one colour.
    for (std::size_t i = 0; i < spec.count; ++i) {
        gradient.colors.push_back(resolveColor(spec.colors[i]));
    }
    return gradient;
}

}  // namespace theme_data

// Builds a new table object on each call, owned by the caller. A new theme needs a branch here and
// in named(), since a key that matches none of them aborts the program.
std::unique_ptr<ThemeTable> themeTable(const ThemeKey& key) {
    if (key == ThemeKey::velmorTheme) return std::make_unique<VelmorTheme>();
    if (key == ThemeKey::qorTheme) return std::make_unique<QorTheme>();
    if (key == ThemeKey::standardTheme) return std::make_unique<StandardTheme>();
    kitFatalError(kUndefinedThemeMessage);
}

std::string_view named(const ThemeKey& key) {
    if (key == ThemeKey::velmorTheme) return "VelmorTheme";
    if (key == ThemeKey::qorTheme) return "QorTheme";
    if (key == ThemeKey::standardTheme) return "StandardTheme";
    kitFatalError(kUndefinedThemeMessage);
}

// The fallback when no usable theme is stored. It must be a key that themeTable knows, or the
// first colour lookup would abort.
ThemeKey initialThemeKey() { return ThemeKey::standardTheme; }

AppearancePreference initialAppearance() { return AppearancePreference::dark; }

// Hands out a reference to one shared list, so a caller that changes it changes it for everyone,
// and no lock protects it. Adding a key here does not give it a table: themeTable and named() must
// know it too.
std::vector<ThemeKey>& themes() {
    static std::vector<ThemeKey> list{ThemeKey::velmorTheme, ThemeKey::qorTheme, ThemeKey::standardTheme};
    return list;
}

}  // namespace lumora::sdk
