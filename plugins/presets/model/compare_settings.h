#pragma once

#include "lumora/contract/lumora_device.h"
#include "lumora/platform/clock.h"
#include "model/picture_settings.h"

namespace lumora::sdk {
class ILogger;
}

namespace lumora::presets {

// The Compare control. Press: the user's values are parked and the values last read are shown; release:
// the parked values return. Either way every visible, enabled setting whose values differ is written to
// this one monitor (up to three attempts each), in a fixed order. Blocks for the writes; the model is
// touched on the calling thread, which must be the model's.
void compareSettings(const sdk::MonitorHandle& deviceHandle, TavoUIModeControlSettings& settings,
                     bool isPress, sdk::ILogger* logger, platform::Clock& clock = platform::systemClock());

}  // namespace lumora::presets
