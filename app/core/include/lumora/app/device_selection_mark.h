#pragma once

#include <string>
#include <vector>

#include "lumora/contract/lumora_device.h"

namespace lumora::app {

// The monitor dropdown's selection mark of a record, kept under "isSelected" in its information as
// "true" or "false". The host service and the window read and write it through these functions.
inline constexpr const char* kIsSelectedKey = "isSelected";

// True when the record's mark reads exactly "true"; any other text, or no mark, is not selected.
bool deviceIsSelected(const sdk::LumoraDevice& device);
// Gives a record without a mark the mark "false", as the dropdown reads such a record; a mark that is
// there stays as it is.
void markUnmarkedDeviceUnselected(sdk::LumoraDevice& device);
void setDeviceIsSelected(sdk::LumoraDevice& device, bool selected);

// The dropdown's row text of each record of the list, in order: the record's name, and where two
// records share a name, the last digits of its serial number when those tell the two apart, else its
// display number, so rows of identical monitors say which is which.
std::vector<std::string> deviceTitles(const std::vector<sdk::LumoraDevicePtr>& devices);

}  // namespace lumora::app
