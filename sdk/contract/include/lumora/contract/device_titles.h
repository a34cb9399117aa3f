#pragma once

#include <string>
#include <vector>

#include "lumora/contract/lumora_device.h"

namespace lumora::sdk {

// The text that names each record of a list of monitors, in order: the record's name, and where two
// records share a name, the last digits of its serial number when those tell the two apart
// ("NK27QG (…2345)"), else its display number, so identical monitors are told apart. The monitor
// dropdown's rows and every message about one monitor of the list use it.
std::vector<std::string> deviceTitles(const std::vector<LumoraDevicePtr>& devices);

// The title of `device` among `devices` (its name alone when it is not one of them).
std::string deviceTitle(const LumoraDevice& device, const std::vector<LumoraDevicePtr>& devices);

}  // namespace lumora::sdk
