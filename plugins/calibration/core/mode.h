#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "theme_manager.h"

namespace lumora::calibration {

// The calibratable picture modes, one bit each (an option set over its raw value).
enum class Mode : int {
    standard = 1,
    sRGB = 2,
    adobeRGB = 4,
    bt2020 = 8,
    dciP3 = 16,
    rec709 = 32,
    user1 = 64,
    user2 = 128,
    user3 = 256,
    unknown = 512
};

struct ModeDetail {
    std::string title;  // the mode's name + " Mode"
    std::string gamut;  // the "-g" argument of the calibration application
};

// The name the page shows: "Standard", "sRGB", ... "Unknown"; empty for a value that is no mode.
std::string_view modeTitle(int modeRaw);
// Nothing for a value that is no single mode.
std::optional<ModeDetail> modeDetail(int modeRaw);
// The value of the monitor's picture preset for the mode; nothing for `unknown`.
std::optional<std::uint8_t> presetValue(Mode mode);
// The mode a code of the capability string's E3 list offers ("01", "16", "17", "1E", exact text).
std::optional<Mode> modeFromCapabilityCode(std::string_view code);

// The icon of a calibration-mode button: prefix of the look + "kavo_qnc_icon_color_calibration_mode_"
// + mode word + "_n"; every value other than the six gamut modes shows "std".
std::string modeIconName(ThemeManager theme, int modeRaw);

}  // namespace lumora::calibration
