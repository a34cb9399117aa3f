#pragma once

#include "lumora/contract/lumora_device.h"

namespace lumora::app {

// The dropdown's selection mark of a monitor record, kept under "isSelected" in its information as
// "true" or "false". Reading a record without the mark stores "false" in it; any text other than
// exactly "true" reads as not selected and stays as it is.
inline constexpr const char* kIsSelectedKey = "isSelected";

bool deviceIsSelected(sdk::LumoraDevice& device);
void setDeviceIsSelected(sdk::LumoraDevice& device, bool selected);

}  // namespace lumora::app
