#pragma once

#include <string>

namespace lumora::veyra {

// Numbers as the host application reads them: C locale, whatever the user's locale is.

// One fraction digit: 2.5 -> "2.5", 3 -> "3.0" (distances and the interpupillary distance).
std::string wireDecimal(double value);
// The whole number toward zero: 7.9 -> "7", -0.5 -> "0"; "5" (the sliders' middle) when the value
// is not finite or leaves the 64-bit range.
std::string wireBrightness(double value);
// "1" or "0".
inline std::string wireFlag(bool on) { return on ? "1" : "0"; }

}  // namespace lumora::veyra
