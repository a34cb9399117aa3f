#pragma once

#include <string>
#include <string_view>

#include "lumora/contract/theme_key.h"

namespace lumora::platform {
class UserDefaults;
}

namespace lumora::app {

// The stored update mode that the main window and the settings page both read.
inline constexpr const char* kUpdateOptionKey = "updateOptionKey";
inline constexpr const char* kUpdateOptionAuto = "Auto Update";
inline constexpr const char* kUpdateOptionManual = "Manual";
inline constexpr const char* kLanguageOptionKey = "languageOptionKey";
inline constexpr const char* kLanguageOptionEnglish = "US (English)";

// "Auto Update" when none is stored.
std::string storedUpdateOption(const platform::UserDefaults& defaults);

// The stored look option that the main window and the settings page both read.
inline constexpr const char* kThemeOptionKey = "themeOptionKey";
inline constexpr const char* kThemeOptionAuto = "Auto(Depends on monitor)";
inline constexpr const char* kThemeOptionGaming = "Gaming";
inline constexpr const char* kThemeOptionVelmor = "Velmor";
inline constexpr const char* kThemeOptionStandard = "Standard";

// The stored option, "Auto(Depends on monitor)" when none is stored: one default for the window and
// the page, so that a first start follows the monitor in both.
std::string storedThemeOption(const platform::UserDefaults& defaults);

// The look of a monitor by its model name: "KR..." Velmor, "NK..." or "NW..." Qor, anything else the
// standard look. The series code stands at the start of the maker's model names, so only the start
// is compared (case-sensitively); a name that merely contains the letters elsewhere is not matched.
sdk::ThemeKey themeForMonitorName(std::string_view deviceName);

}  // namespace lumora::app
