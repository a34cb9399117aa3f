#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::calibration {

// The pieces of the first "<code>(...)" list of a capability string that holds at least one character
// and no ")" (as the pattern "<code>\(([^)]+)\)" finds it), split at single blanks with empty pieces
// dropped; empty when there is none. The string comes from the monitor: any bytes are safe here.
std::vector<std::string> capabilityList(std::string_view capabilities, std::string_view code);

// A piece as a hexadecimal number, an optional sign first; nothing for any other text.
std::optional<long> hexNumber(std::string_view piece);

}  // namespace lumora::calibration
