#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "lumora/contract/theme_key.h"
#include "lumora/uikit/color.h"
#include "lumora/uikit/color_asset.h"

namespace lumora::sdk {

// The user's appearance choice; raw values are stored nowhere (the stored form is a JSON object).
enum class AppearancePreference { system = 0, light = 1, dark = 2 };
enum class ColorScheme { light, dark };

// A role's value: one value for every appearance, or a light and a dark value.
template <typename T>
class ThemeEntry {
public:
    explicit ThemeEntry(T value) : light_(std::move(value)) {}
    ThemeEntry(T light, T dark) : light_(std::move(light)), dark_(std::move(dark)) {}

    bool isSingleValue() const { return !dark_.has_value(); }

    // System follows the current colour scheme, and light while none is known.
    const T& resolve(AppearancePreference appearance, std::optional<ColorScheme> currentScheme) const {
        if (!dark_) {
            return light_;
        }
        const bool dark = appearance == AppearancePreference::dark ||
                          (appearance == AppearancePreference::system && currentScheme == ColorScheme::dark);
        return dark ? *dark_ : light_;
    }

private:
    T light_;
    std::optional<T> dark_;
};

using ColorEntry = ThemeEntry<Color>;
using GradientEntry = ThemeEntry<Gradient>;

// The values of every role in one look. Stateless: a new one is made per lookup and any thread may
// use it. Named catalogue colours are read from their bundles on each lookup.
class ThemeTable {
public:
    virtual ~ThemeTable() = default;
    virtual ColorEntry colorEntry(ColorAsset role) const = 0;
    virtual GradientEntry gradientEntry(GradientAsset role) const = 0;
};

class VelmorTheme final : public ThemeTable {
public:
    ColorEntry colorEntry(ColorAsset role) const override;
    GradientEntry gradientEntry(GradientAsset role) const override;
};

class QorTheme final : public ThemeTable {
public:
    ColorEntry colorEntry(ColorAsset role) const override;
    GradientEntry gradientEntry(GradientAsset role) const override;
};

class StandardTheme final : public ThemeTable {
public:
    ColorEntry colorEntry(ColorAsset role) const override;
    GradientEntry gradientEntry(GradientAsset role) const override;
};

// A new table of the key's look. Any key but the three statics stops the program with
// "You are accessing an undefined theme.".
std::unique_ptr<ThemeTable> themeTable(const ThemeKey& key);
// "VelmorTheme", "QorTheme" or "StandardTheme"; any other key stops the program as above.
std::string_view named(const ThemeKey& key);

// The look and appearance used when none is stored.
ThemeKey initialThemeKey();
AppearancePreference initialAppearance();

// The list of looks, velmor, qor, standard; created on first use and changeable in place. Main thread.
std::vector<ThemeKey>& themes();

// The colour of a catalogue name: the bundle's "Colors.json" when it holds the name, else the SDK's
// own catalogue, else clear. `bundle` may be null (the SDK's catalogue only).
Color namedColor(std::string_view name, const BundlePtr& bundle);

}  // namespace lumora::sdk
