#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lumora/contract/observable.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/user_defaults.h"
#include "model/layout_mode.h"
#include "model/range_value.h"

namespace lumora::veyra {

// Every stored setting of the glasses, shared by the plug-in object, its pages and its editors.
enum class GlassesKey {
    ipdValue,
    viewingDistance,
    isCursorFollow,
    isVantrel,  // motion sync
    isLightweightMode,
    selectedLayoutMode,
    selectedImageModeIndex,
    standardModeBrightness,
    movieModeBrightness,
    officeModeBrightness,
    gameModeBrightness,
    eyecareModeBrightness,
    eyecareLevel,
    customerLayout1JsonString,
    customerLayout2JsonString,
    gameModeVirtualScreenRatio,
    workModeMainScreenVisible,
    isMainScreenVisible,
    veyraIsEnable,
    veyraFirstLaunch,
};

// The user-defaults key of a setting ("ipdValue", ...).
const char* keyName(GlassesKey key);
// The one default of a setting, for every reader.
platform::UserDefaults::Value defaultValue(GlassesKey key);

// The glasses' settings over a user-defaults store, each with the default of the table. Reads and
// writes from any thread; observers run on the main queue given at construction.
class GlassesSettings {
public:
    // Registers the table's defaults in the store, so that every reader of the store sees them.
    GlassesSettings(platform::UserDefaults& store, std::shared_ptr<platform::DispatchQueue> mainQueue);

    bool boolValue(GlassesKey key) const;
    std::int64_t intValue(GlassesKey key) const;
    double doubleValue(GlassesKey key) const;
    // A stored number that is not finite (a damaged store) reads as the default, so no slider or
    // message is ever given NaN or infinity.
    double finiteDoubleValue(GlassesKey key) const;
    // A stored number that its slider cannot show (outside the range, or not finite) reads as the
    // default: another writer or a damaged store must not put 1e300 on the wire or on a slider.
    double doubleWithin(GlassesKey key, const SliderRange& range) const;
    std::string stringValue(GlassesKey key) const;

    void setBool(GlassesKey key, bool value);
    void setInt(GlassesKey key, std::int64_t value);
    void setDouble(GlassesKey key, double value);
    void setString(GlassesKey key, std::string value);

    // A stored value that names no mode reads as the default, work mode.
    LayoutMode layoutMode() const;
    void setLayoutMode(LayoutMode mode);
    // The game ratio, 169, 329 or 489: any other stored value reads as 329.
    std::int64_t gameRatio() const;

    // `onChange` runs on the main queue after each write of the key by any writer of the store.
    [[nodiscard]] sdk::Connection observe(GlassesKey key, std::function<void()> onChange);

    platform::UserDefaults& store() const { return store_; }

private:
    platform::UserDefaults& store_;
    std::shared_ptr<platform::DispatchQueue> mainQueue_;
};

}  // namespace lumora::veyra
