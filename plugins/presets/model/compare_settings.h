#pragma once

#include <vector>

#include "lumora/contract/lumora_device.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/clock.h"
#include "model/picture_settings.h"

namespace lumora::sdk {
class ILogger;
}

namespace lumora::presets {

// One monitor write of the Compare control.
struct CompareWrite {
    bool (sdk::VCPAPI::*setter)(const sdk::MonitorHandle&, std::uint32_t);
    std::uint32_t value;
    const char* logText;
};

// The Compare control's half on the model's thread. Press: the user's values are parked and the
// values last read are shown; release: the parked values return. Either way it returns the writes of
// every visible, enabled setting whose values differ, in a fixed order, for writeCompared.
std::vector<CompareWrite> swapCompared(TavoUIModeControlSettings& settings, bool isPress);

// The writes to this one monitor, up to three attempts each. Blocks for them: run it where monitor
// exchanges run.
void writeCompared(const sdk::MonitorHandle& deviceHandle, const std::vector<CompareWrite>& writes,
                   sdk::ILogger* logger, platform::Clock& clock = platform::systemClock());

// Both halves on the calling thread, which must be the model's.
void compareSettings(const sdk::MonitorHandle& deviceHandle, TavoUIModeControlSettings& settings,
                     bool isPress, sdk::ILogger* logger, platform::Clock& clock = platform::systemClock());

}  // namespace lumora::presets
