/*
 * Maps each GlassesKey to a store name and a default, and reads and writes the store through that
 * one table. A getter asks the store for a value of its type and falls back to the table's default
 * when the store gives none; the stricter readers then replace a value that is not finite, is out
 * of range or names no mode or preset. Nothing is cached here, so a read goes to the store each
 * time.
 */
#include "model/glasses_settings.h"

#include <array>
#include <cmath>
#include <map>

#include "model/layout_presets.h"

namespace lumora::veyra {
namespace {

using Value = platform::UserDefaults::Value;

struct Definition {
    GlassesKey key;
    const char* name;
    // The type held here must match the getter used for the key, since typedDefault() takes it out
    // by exact type.
    Value defaultValue;
};

// One row per setting, in the order of GlassesKey. "selectedLayoutMode", "viewingDistance" and
// "ipdValue" take the defaults the pages show, so the settings push sends what the user saw. Never
// destroyed: a push on the plug-in's queue may read it while the static destructors run.
const std::array<Definition, 20>& definitions() {
    static const auto* table = new std::array<Definition, 20>{{
        {GlassesKey::ipdValue, "ipdValue", Value{63.5}},
        {GlassesKey::viewingDistance, "viewingDistance", Value{2.5}},
        {GlassesKey::isCursorFollow, "isCursorFollow", Value{false}},
        {GlassesKey::isVantrel, "isVantrel", Value{false}},
        {GlassesKey::isLightweightMode, "isLightweightMode", Value{false}},
        {GlassesKey::selectedLayoutMode, "selectedLayoutMode", Value{rawValue(LayoutMode::workMode)}},
        {GlassesKey::selectedImageModeIndex, "selectedImageModeIndex", Value{std::int64_t{0}}},
        {GlassesKey::standardModeBrightness, "standardModeBrightness", Value{5.0}},
        {GlassesKey::movieModeBrightness, "movieModeBrightness", Value{5.0}},
        {GlassesKey::officeModeBrightness, "officeModeBrightness", Value{5.0}},
        {GlassesKey::gameModeBrightness, "gameModeBrightness", Value{5.0}},
        {GlassesKey::eyecareModeBrightness, "eyecareModeBrightness", Value{5.0}},
        {GlassesKey::eyecareLevel, "eyecareLevel", Value{1.0}},
        {GlassesKey::customerLayout1JsonString, "customerLayout1JsonString", Value{std::string()}},
        {GlassesKey::customerLayout2JsonString, "customerLayout2JsonString", Value{std::string()}},
        {GlassesKey::gameModeVirtualScreenRatio, "gameModeVirtualScreenRatio", Value{std::int64_t{329}}},
        {GlassesKey::workModeMainScreenVisible, "workModeMainScreenVisible", Value{true}},
        {GlassesKey::isMainScreenVisible, "isMainScreenVisible", Value{true}},
        {GlassesKey::veyraIsEnable, "veyraIsEnable", Value{true}},
        {GlassesKey::veyraFirstLaunch, "veyraFirstLaunch", Value{true}},
    }};
    return *table;
}

// The enum value is the row number, so a key added out of step with the table would read a
// neighbour's row: isCursorFollow is 2 and takes the third row.
const Definition& definition(GlassesKey key) { return definitions()[static_cast<std::size_t>(key)]; }

// Throws std::bad_variant_access when T is not the type in the row. The argument of value_or() is
// evaluated in any case, so boolValue() of a number key throws even if the store holds a value.
template <typename T>
T typedDefault(GlassesKey key) {
    return std::get<T>(definition(key).defaultValue);
}

}  // namespace

const char* keyName(GlassesKey key) { return definition(key).name; }

Value defaultValue(GlassesKey key) { return definition(key).defaultValue; }

GlassesSettings::GlassesSettings(platform::UserDefaults& store,
                                 std::shared_ptr<platform::DispatchQueue> mainQueue)
    : store_(store), mainQueue_(std::move(mainQueue)) {
    std::map<std::string, Value> defaults;
    for (const auto& row : definitions()) {
        defaults.emplace(row.name, row.defaultValue);
    }
    store_.registerDefaults(defaults);
}

bool GlassesSettings::boolValue(GlassesKey key) const {
    return store_.boolValue(keyName(key)).value_or(typedDefault<bool>(key));
}

std::int64_t GlassesSettings::intValue(GlassesKey key) const {
    return store_.intValue(keyName(key)).value_or(typedDefault<std::int64_t>(key));
}

double GlassesSettings::doubleValue(GlassesKey key) const {
    return store_.doubleValue(keyName(key)).value_or(typedDefault<double>(key));
}

double GlassesSettings::finiteDoubleValue(GlassesKey key) const {
    const double value = doubleValue(key);
    return std::isfinite(value) ? value : typedDefault<double>(key);
}

double GlassesSettings::doubleWithin(GlassesKey key, const SliderRange& range) const {
    const double value = doubleValue(key);
    // NaN fails both comparisons and so takes the default. Both ends count as inside: with a range
    // of 1 to 10, a brightness of 10 stays and 10.5 reads as 5.0.
    return value >= range.minValue && value <= range.maxValue ? value : typedDefault<double>(key);
}

std::string GlassesSettings::stringValue(GlassesKey key) const {
    return store_.stringValue(keyName(key)).value_or(typedDefault<std::string>(key));
}

void GlassesSettings::setBool(GlassesKey key, bool value) { store_.setBool(keyName(key), value); }
void GlassesSettings::setInt(GlassesKey key, std::int64_t value) { store_.setInt(keyName(key), value); }
void GlassesSettings::setDouble(GlassesKey key, double value) { store_.setDouble(keyName(key), value); }
void GlassesSettings::setString(GlassesKey key, std::string value) {
    store_.setString(keyName(key), std::move(value));
}

LayoutMode GlassesSettings::layoutMode() const {
    // Two fallbacks: intValue() covers a value the store does not give, value_or() a number that
    // names no mode.
    return layoutModeFromRaw(intValue(GlassesKey::selectedLayoutMode)).value_or(LayoutMode::workMode);
}

void GlassesSettings::setLayoutMode(LayoutMode mode) {
    setInt(GlassesKey::selectedLayoutMode, rawValue(mode));
}

std::int64_t GlassesSettings::gameRatio() const {
    const auto stored = intValue(GlassesKey::gameModeVirtualScreenRatio);
    // A preset must exist for the number: 0 has none and becomes the w32h9 value.
    return gameLayoutPreset(stored) ? stored : rawValue(VirtualScreenRatios::w32h9);
}

sdk::Connection GlassesSettings::observe(GlassesKey key, std::function<void()> onChange) {
    const auto id = store_.addObserver(keyName(key), mainQueue_, std::move(onChange));
    // The connection holds the store and the observer's id, not this, so it may outlive the
    // GlassesSettings but not the store.
    return sdk::Connection([&store = store_, id] { store.removeObserver(id); });
}

}  // namespace lumora::veyra
