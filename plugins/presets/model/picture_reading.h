#pragma once

#include "lumora/contract/lumora_device.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/clock.h"
#include "model/picture_settings.h"

namespace lumora::sdk {
class ILogger;
}

namespace lumora::presets {

// How far a reading goes when the picture mode, read first, gets no answer: on to every other setting,
// or no further (after a change, where a monitor that stopped answering would hold the page for minutes).
enum class ReadUntil { everySetting, monitorIsSilent };

// Reads the picture mode, the eighteen common settings and the line's extra setting (dynamic
// contrast, dark-area enhancement or input range), each with up to three attempts. A field whose
// reads all failed is marked unread. Blocks for up to 19 DDC/CI reads: call it off the main thread.
vcpParameterValue readVCPParameterValue(sdk::ILogger* logger, const sdk::MonitorHandle& deviceHandle,
                                        sdk::ProductLine deviceSeries,
                                        platform::Clock& clock = platform::systemClock(),
                                        ReadUntil until = ReadUntil::everySetting);

}  // namespace lumora::presets
