#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/lumora_device.h"

namespace lumora::platform {
class Clock;
class DisplayRegistry;
class I2CChannel;
}  // namespace lumora::platform

namespace lumora::sdk {

// Whether an external display can be driven over DDC/CI, and if not, what stands in the way.
enum class DisplayReach : int {
    reachable = 0,   // its bus opened and a monitor of the maker answered
    noBus = 1,       // the connection names no DDC bus
    busMissing = 2,  // the bus has no /dev/i2c-N node (the i2c-dev module is not loaded)
    busDenied = 3,   // /dev/i2c-N exists but this user may not open it
    busFailed = 4,   // /dev/i2c-N could not be opened for another reason
    noAnswer = 5,    // the bus opened, the monitor did not answer over DDC/CI
    otherMaker = 6,  // it answers, but it is not a monitor of the maker
};

// What the search found on one external display.
struct DetectedDisplay {
    std::uint32_t displayId = 0;
    std::string name;          // the EDID's model name; empty when it has none
    std::string manufacturer;  // the EDID's PNP id, e.g. "KVO"; empty when unknown
    std::string serial;        // the EDID's serial text; may be empty
    std::string connection;    // where the display is connected (the DRM connector's folder)
    std::string busDevice;     // "/dev/i2c-N", empty when the connection names none
    int openError = 0;         // errno of opening busDevice, 0 when it opened
    DisplayReach reach = DisplayReach::noBus;
};

// Whether a channel has already been asked (true: it answered), or nothing when it has not.
using KnownAnswer = std::function<std::optional<bool>(const platform::I2CChannel& channel)>;

// Every external online display of the registry (one reading of it), with its bus opened and, where it
// opens and `known` cannot tell, one request of a brightness read over DDC/CI, the displays side by
// side: a monitor that does not answer costs one request (one write, no wait, where no device
// acknowledges it; else the write and a read, 100 ms of waits) and delays no other. Blocks the caller for
// the reads; any thread.
// With `only`, that display alone is looked at, and no other is asked anything.
std::vector<DetectedDisplay> detectDisplays(platform::DisplayRegistry& registry, platform::Clock& clock,
                                            const KnownAnswer& known = {},
                                            std::optional<std::uint32_t> only = std::nullopt);

// What this process has learned of the channel (MonitorAnswers): true when it answered, false when it
// is silent, nothing when it has not been asked.
std::optional<bool> knownToThisProcess(const platform::I2CChannel& channel);

// One request of a brightness read through the monitor's handle: true when it answered. What it read
// is handed over in the handle's cell, so the page that reads brightness next does not ask again; a
// monitor that did not answer is asked once first from then on (MonitorAnswers), so the pages
// learn it is silent in one request each. Blocks the caller for the request; any thread but the UI's.
bool probeMonitor(const MonitorHandle& handle, platform::Clock& clock);

// True when one of them can be driven.
bool anyReachable(const std::vector<DetectedDisplay>& displays);

// Why the display can or cannot be reached, with what to do about it, as one sentence.
std::string reachReason(const DetectedDisplay& display);

// The displays as the lines of a detection report: a block per display ("Display N", N its display
// number, for one that can be driven, "Unreachable display" for the others) with its connection, bus, monitor and reason.
std::string detectionReport(const std::vector<DetectedDisplay>& displays);

}  // namespace lumora::sdk
