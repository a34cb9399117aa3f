/*
 * Holds the user's theme, appearance preference and the current colour scheme, and turns colour
 * and gradient roles into concrete values from them. Theme and appearance are read from user
 * defaults at construction and written back on each change, while the colour scheme is given from
 * outside and is not saved. The three setters follow one pattern: ignore an equal value, update
 * the state, then notify observers. Lookups pick a theme table, take the entry for the role and
 * resolve it with the appearance and scheme, so a result is valid for the state at the time of the
 * call.
 */
#include "lumora/uikit/theme_environment.h"

#include <nlohmann/json.hpp>

#include "lumora/platform/user_defaults.h"

namespace lumora::sdk {

namespace {

// Encoding and decoding both go through this table, so an enumerator needs a row here to be saved
// and read back. The names end up in user defaults: after a rename, a value saved under the old
// name no longer decodes and the preference falls back to the initial one.
constexpr std::pair<AppearancePreference, const char*> kAppearanceNames[] = {
    {AppearancePreference::system, "system"},
    {AppearancePreference::light, "light"},
    {AppearancePreference::dark, "dark"},
};

// Falls back to the initial theme both when nothing is stored and when the stored text does not
// decode. The fallback is not written back, so the stored text stays as it is until another theme
// is selected.
ThemeKey storedTheme(const platform::UserDefaults& defaults) {
    if (auto text = defaults.stringValue(ThemeEnvironment::kThemeKeyDefaultsKey)) {
        if (auto key = ThemeEnvironment::decodeThemeKey(*text)) {
            return *key;
        }
    }
    return initialThemeKey();
}

// Same fallback as for the theme: with no stored text, or text that does not decode, the result is
// initialAppearance(), which is dark.
AppearancePreference storedAppearance(const platform::UserDefaults& defaults) {
    if (auto text = defaults.stringValue(ThemeEnvironment::kAppearanceDefaultsKey)) {
        if (auto appearance = ThemeEnvironment::decodeAppearance(*text)) {
            return *appearance;
        }
    }
    return initialAppearance();
}

}  // namespace

ThemeEnvironment::ThemeEnvironment(platform::UserDefaults& defaults)
    : defaults_(defaults),
      currentTheme_(storedTheme(defaults)),
      appearancePreference_(storedAppearance(defaults)) {}

// The instance is built on the first call, which is when the stored values are read. C++ makes
// that initialisation thread-safe; the later setters take no lock here.
ThemeEnvironment& ThemeEnvironment::shared() {
    static ThemeEnvironment environment(platform::standardUserDefaults());
    return environment;
}

void ThemeEnvironment::selectTheme(const ThemeKey& theme) {
    // Selecting the current theme again writes nothing and emits nothing, so an observer that
    // selects the same theme from its callback does not start a loop.
    if (theme == currentTheme_.get()) {
        return;
    }
    currentTheme_.set(theme);
    defaults_.setString(kThemeKeyDefaultsKey, encodeThemeKey(theme));
    // Emitted last, so an observer that reads the current theme or the stored value already gets
    // the new one.
    changed_.emit();
}

void ThemeEnvironment::selectAppearance(AppearancePreference appearance) {
    if (appearance == appearancePreference_.get()) {
        return;
    }
    appearancePreference_.set(appearance);
    defaults_.setString(kAppearanceDefaultsKey, encodeAppearance(appearance));
    changed_.emit();
}

// An empty scheme is a value of its own here: going from dark to empty counts as a change and
// notifies observers. Nothing is saved, so a new environment has to be told the scheme again.
void ThemeEnvironment::setCurrentColorScheme(std::optional<ColorScheme> scheme) {
    if (scheme == currentColorScheme_.get()) {
        return;
    }
    currentColorScheme_.set(scheme);
    changed_.emit();
}

// An appearance or theme passed in replaces the environment's own for this one lookup and leaves
// the state alone. The table is a temporary that lives until the end of the full expression, long
// enough for the chained calls to finish. A theme key without a table ends the program in
// themeTable.
Color ThemeEnvironment::themedColor(ColorAsset role, std::optional<AppearancePreference> appearance,
                                    const std::optional<ThemeKey>& theme) const {
    return themeTable(theme.value_or(currentTheme()))
        ->colorEntry(role)
        .resolve(appearance.value_or(appearancePreference()), currentColorScheme());
}

Gradient ThemeEnvironment::themedGradient(GradientAsset role, std::optional<AppearancePreference> appearance,
                                          const std::optional<ThemeKey>& theme) const {
    return themeTable(theme.value_or(currentTheme()))
        ->gradientEntry(role)
        .resolve(appearance.value_or(appearancePreference()), currentColorScheme());
}

Connection ThemeEnvironment::observe(std::function<void()> onChange) {
    return changed_.connect(std::move(onChange));
}

// The key is stored as a JSON string, quotes included. Plain text without the quotes is not valid
// JSON and is turned down by decodeThemeKey.
std::string ThemeEnvironment::encodeThemeKey(const ThemeKey& key) { return nlohmann::json(key.key()).dump(); }

std::optional<ThemeKey> ThemeEnvironment::decodeThemeKey(const std::string& stored) {
    // With exceptions turned off, malformed text gives a discarded value instead of a throw; it is
    // not a string, so the check below covers bad syntax and wrong types alike.
    const auto json = nlohmann::json::parse(stored, nullptr, false);
    if (!json.is_string()) {
        return std::nullopt;
    }
    // Only the three looks have tables; any other stored key would stop the first view that draws.
    return themeKeyFromString(json.get<std::string>());
}

// The stored form is an object with the name as its one key and an empty object as its value: dark
// becomes {"dark":{}}. decodeAppearance checks for exactly this shape, so the two have to change
// together.
std::string ThemeEnvironment::encodeAppearance(AppearancePreference appearance) {
    for (const auto& [value, name] : kAppearanceNames) {
        if (value == appearance) {
            return nlohmann::json{{name, nlohmann::json::object()}}.dump();
        }
    }
    return {};
}

std::optional<AppearancePreference> ThemeEnvironment::decodeAppearance(const std::string& stored) {
    const auto json = nlohmann::json::parse(stored, nullptr, false);
    // Exactly one key is required. Without the size check, {"light":{},"dark":{}} would be read as
    // light, just because that row comes first in the table.
    if (!json.is_object() || json.size() != 1) {
        return std::nullopt;
    }
    for (const auto& [value, name] : kAppearanceNames) {
        // The value must be an object too, so {"dark":true} is rejected. The contains test comes
        // first because at() throws on a missing key.
        if (json.contains(name) && json.at(name).is_object()) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace lumora::sdk
