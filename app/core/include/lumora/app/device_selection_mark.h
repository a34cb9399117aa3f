#pragma once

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

}  // namespace lumora::app
