#pragma once

#include <cstdint>
#include <optional>

#include "lumora/contract/lumora_device.h"

namespace lumora::presets {

// The system's number of the monitor's display: the decimal text under "DisplayId" of its device
// information (digits, an optional "+", at most 4294967295). Nothing without a device, without the
// key, or for any other text.
std::optional<std::uint32_t> displayIdOf(const sdk::LumoraDevice* device);

}  // namespace lumora::presets
