#pragma once

#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "model/colour_profiles.h"
#include "model/glasses_settings.h"
#include "model/veyra_ipc.h"

namespace lumora::veyra {

// Sends every stored setting to the host application in the fixed order: distance, IPD, cursor
// follow, motion sync, low power, the layout of the stored mode (for modes that have one), the
// brightness of the image mode; then sets that mode's colour profile. Stateless; any thread.
void pushSettings(const GlassesSettings& settings, VeyraIPC& channel, ColourProfiles& profiles,
                  const sdk::LumoraDevicePtr& device, const sdk::LoggerPtr& logger);

// The "SetLayout" text of a layout mode, or none for the modes that send no layout.
std::optional<std::string> layoutTextForMode(const GlassesSettings& settings, LayoutMode mode);

}  // namespace lumora::veyra
