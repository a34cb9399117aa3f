#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "lumora/contract/lumora_device.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/clock.h"
#include "model/capability_parser.h"
#include "model/picture_settings.h"

namespace lumora::sdk {
class ILogger;
}

namespace lumora::presets {

// The codes `codes` lists (see ListedCodes).
ListedCodes listedCodesOf(const std::optional<VCPCodeMap>& codes);

// Whether a reading asks the monitor for `code`: always without listed codes.
inline bool asksFor(const ListedCodes& listed, std::uint8_t code) {
    return !listed || listed->contains(code);
}

// The code of the picture mode on `line`.
std::uint8_t pictureModeCode(sdk::ProductLine line);

// Reads the picture mode, the eighteen common settings and the line's extra setting (dynamic
// contrast, dark-area enhancement or input range), each with up to kRetryLimit attempts. A field whose
// reads all failed is marked unread. The reading stops at the first code the monitor leaves
// unanswered (`unansweredCode`), said once in the log: a monitor that stopped answering would
// otherwise hold the page for every remaining code's waits. A code the monitor answers as unsupported
// is no such stop. With the monitor's listed codes, a code it does not list is not asked for: it
// would only fail, and its control is hidden for that monitor anyway.
// Blocks for up to 19 DDC/CI reads: call it off the main thread.
vcpParameterValue readVCPParameterValue(sdk::ILogger* logger, const sdk::MonitorHandle& deviceHandle,
                                        sdk::ProductLine deviceSeries,
                                        platform::Clock& clock = platform::systemClock(),
                                        const ListedCodes& listed = std::nullopt);

}  // namespace lumora::presets
