/*
 * Reads the stored update and theme choices, giving the automatic option where none is stored, and
 * picks a theme from a monitor's name.
 */
#include "lumora/app/stored_options.h"

#include "lumora/platform/user_defaults.h"

namespace lumora::app {

std::string storedUpdateOption(const platform::UserDefaults& defaults) {
    return defaults.stringValue(kUpdateOptionKey).value_or(kUpdateOptionAuto);
}

std::string storedThemeOption(const platform::UserDefaults& defaults) {
    return defaults.stringValue(kThemeOptionKey).value_or(kThemeOptionAuto);
}

// Matches case-sensitive prefixes: "NW27" gives qorTheme, while "nw27" or an empty name gives
// standardTheme.
sdk::ThemeKey themeForMonitorName(std::string_view deviceName) {
    if (deviceName.starts_with("KR")) {
        return sdk::ThemeKey::velmorTheme;
    }
    if (deviceName.starts_with("NK") || deviceName.starts_with("NW")) {
        return sdk::ThemeKey::qorTheme;
    }
    return sdk::ThemeKey::standardTheme;
}

}  // namespace lumora::app
