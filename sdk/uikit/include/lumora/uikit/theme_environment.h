#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lumora/contract/observable.h"
#include "lumora/contract/theme_key.h"
#include "lumora/uikit/color.h"
#include "lumora/uikit/color_asset.h"
#include "lumora/uikit/theme_table.h"

namespace lumora::platform {
class UserDefaults;
}

namespace lumora::sdk {

// The current look and appearance of the process, which every themed view reads when it draws and
// observes to redraw. The choice is kept in user defaults under kThemeKeyDefaultsKey and
// kAppearanceDefaultsKey. Main thread only.
class ThemeEnvironment {
public:
    static constexpr const char* kThemeKeyDefaultsKey = "theming.theme.key";
    static constexpr const char* kAppearanceDefaultsKey = "theming.preferredAppearance.key";

    // Reads the stored choice; absent or undecodable values give initialThemeKey() and
    // initialAppearance(). A stored key of no known look counts as undecodable.
    explicit ThemeEnvironment(platform::UserDefaults& defaults);
    ThemeEnvironment(const ThemeEnvironment&) = delete;
    ThemeEnvironment& operator=(const ThemeEnvironment&) = delete;

    // The process's one environment over the standard user defaults, created on first use.
    static ThemeEnvironment& shared();

    const ThemeKey& currentTheme() const { return currentTheme_.get(); }
    AppearancePreference appearancePreference() const { return appearancePreference_.get(); }
    std::optional<ColorScheme> currentColorScheme() const { return currentColorScheme_.get(); }

    // Publishes and stores a different look; the current one changes nothing and stores nothing.
    void selectTheme(const ThemeKey& theme);
    void selectAppearance(AppearancePreference appearance);
    // The colour scheme the window shows, followed by the system appearance.
    void setCurrentColorScheme(std::optional<ColorScheme> scheme);

    // A role in a look (default: the current one) and appearance (default: the preference).
    Color themedColor(ColorAsset role, std::optional<AppearancePreference> appearance = std::nullopt,
                      const std::optional<ThemeKey>& theme = std::nullopt) const;
    Gradient themedGradient(GradientAsset role, std::optional<AppearancePreference> appearance = std::nullopt,
                            const std::optional<ThemeKey>& theme = std::nullopt) const;

    // Called after any of the three fields has changed.
    [[nodiscard]] Connection observe(std::function<void()> onChange);

    // The stored forms: the key as one JSON string, the appearance as {"dark":{}} and the like.
    static std::string encodeThemeKey(const ThemeKey& key);
    static std::optional<ThemeKey> decodeThemeKey(const std::string& stored);
    static std::string encodeAppearance(AppearancePreference appearance);
    static std::optional<AppearancePreference> decodeAppearance(const std::string& stored);

private:
    platform::UserDefaults& defaults_;
    Published<ThemeKey> currentTheme_;
    Published<AppearancePreference> appearancePreference_;
    Published<std::optional<ColorScheme>> currentColorScheme_;
    Signal<> changed_;
};

// A record a test page may publish; nothing in the suite reads it.
struct ThemeTestData {
    ThemeTestData() = default;
    ThemeTestData(int row, std::string values) : index(row), data(std::move(values)) {}
    int index = 0;
    std::string data;
};

}  // namespace lumora::sdk
