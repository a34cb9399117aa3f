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

// The VCP codes a monitor's capability string lists; none when no capability string with a "vcp"
// entry was parsed, so nothing can be told about what the monitor offers.
using ListedCodes = std::optional<std::set<std::uint8_t>>;
ListedCodes listedCodesOf(const std::optional<VCPCodeMap>& codes);

// Whether a reading asks the monitor for `code`: always without listed codes.
inline bool asksFor(const ListedCodes& listed, std::uint8_t code) {
    return !listed || listed->contains(code);
}

// The code of the picture mode on `line`.
std::uint8_t pictureModeCode(sdk::ProductLine line);

// How far a reading goes when the picture mode, read first, gets no answer: on to every other setting,
// or no further (after a change, where a monitor that stopped answering would hold the page for minutes).
enum class ReadUntil { everySetting, monitorIsSilent };

// Reads the picture mode, the eighteen common settings and the line's extra setting (dynamic
// contrast, dark-area enhancement or input range), each with up to three attempts. A field whose
// reads all failed is marked unread. With the monitor's listed codes, a code it does not list is not
// asked for: it would only fail three times, and its control is hidden for that monitor anyway.
// Blocks for up to 19 DDC/CI reads: call it off the main thread.
vcpParameterValue readVCPParameterValue(sdk::ILogger* logger, const sdk::MonitorHandle& deviceHandle,
                                        sdk::ProductLine deviceSeries,
                                        platform::Clock& clock = platform::systemClock(),
                                        ReadUntil until = ReadUntil::everySetting,
                                        const ListedCodes& listed = std::nullopt);

}  // namespace lumora::presets
