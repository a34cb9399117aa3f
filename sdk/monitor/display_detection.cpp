/*
 * Finds the external displays, decides for each whether its monitor can be driven over DDC/CI, and
 * words the outcome for people. detectDisplays sorts out from one registry snapshot whatever needs
 * no request, then asks the remaining monitors in parallel and fills in their answers. reachReason
 * and detectionReport turn the resulting reach values into text. probeMonitor is the
 * single-monitor counterpart: it asks through an existing handle and records the outcome in
 * MonitorAnswers, which knownToThisProcess reads back.
 */
#include "lumora/monitor/display_detection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>

#include "lumora/contract/lumora_device.h"
#include "lumora/contract/product_settings.h"
#include "lumora/monitor/monitor_answers.h"
#include "lumora/monitor/silicon_ddc.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/display_registry.h"

namespace lumora::sdk {

namespace {

// Sorts the errno of a failed open by what the user can do about it, since reachReason gives
// different advice for a missing device and a refused one. Any other value, zero included, counts
// as a plain failure.
DisplayReach reachOfUnopened(int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
            return DisplayReach::busMissing;
        case EACCES:
        case EPERM:
            return DisplayReach::busDenied;
        default:
            return DisplayReach::busFailed;
    }
}

// "card0-DP-1" of "/sys/class/drm/card0-DP-1"; other locations as they are.
std::string connectionName(const std::string& location) {
    // A location ending in a slash has no name after it, so it is kept whole rather than cut to an
    // empty text.
    const auto slash = location.rfind('/');
    return slash == std::string::npos || slash + 1 == location.size() ? location : location.substr(slash + 1);
}

// One request of a brightness read (a write and a read with their waits): whether the monitor on the
// channel answers over DDC/CI at all.
bool answersOnce(platform::I2CChannel& channel, platform::Clock& clock, std::uint16_t& current,
                       std::uint16_t& maximum) {
    return SiliconDDC::probeVCPFeature(&channel, vcp::kBrightness, current, maximum, clock) ==
           SiliconDDC::VCPReadResult::Read;
}

}  // namespace

// An empty result means that nothing is known yet, which differs from false, a monitor known to be
// silent. With a lookup of this kind, detectDisplays sends a request only in the empty case.
std::optional<bool> knownToThisProcess(const platform::I2CChannel& channel) {
    switch (MonitorAnswers::known(&channel)) {
        case MonitorAnswers::Known::answered:
            return true;
        case MonitorAnswers::Known::silent:
            return false;
        case MonitorAnswers::Known::unknown:
            break;
    }
    return std::nullopt;
}

// The order of the checks matters: maker, then bus, then open error, then known answer, and only
// then a request on the bus. An empty known function means that no answer is known beforehand. The
// call returns once the last monitor asked has answered or failed, and the result keeps the
// snapshot's order.
std::vector<DetectedDisplay> detectDisplays(platform::DisplayRegistry& registry, platform::Clock& clock,
                                            const KnownAnswer& known, std::optional<std::uint32_t> only) {
    const auto snapshot = registry.snapshot();
    const auto& records = snapshot.records;
    const std::string& makerVendor = productSettings().displayVendorId;
    std::vector<DetectedDisplay> found;
    // The displays still to ask, each on its own bus: all asked at once.
    std::vector<std::pair<std::size_t, std::future<bool>>> asking;
    for (const auto& online : snapshot.online) {
        // A built-in display is skipped even when only names it, so the result is then empty.
        if (online.builtIn || (only && online.displayId != *only)) continue;
        DetectedDisplay display;
        display.displayId = online.displayId;
        display.name = online.listingName;
        display.serial = online.listingSerial;
        const std::string location = online.information ? online.information->displayLocation : std::string();
        display.connection = connectionName(location);
        const auto record =
            std::find_if(records.begin(), records.end(), [&](const platform::RegistryRecord& candidate) {
                // Without this check a display with no location would pair with the first record
                // that has none either.
                return !location.empty() && candidate.ioDisplayLocation == location;
            });
        if (record != records.end()) {
            display.manufacturer = record->manufacturerID;
            display.busDevice = record->busDevice;
            display.openError = record->busOpenError;
            if (display.name.empty()) display.name = record->productName;
        }
        // Another maker's monitor is never asked anything: it is not ours to drive.
        if (online.listingVendorId != makerVendor) {
            display.reach = DisplayReach::otherMaker;
        } else if (record == records.end() || (!record->service && display.busDevice.empty())) {
            // Either no record shares the display's location, or its record has neither an open
            // channel nor a device name to report.
            display.reach = DisplayReach::noBus;
        } else if (!record->service) {
            // The bus has a device name but no open channel, so the stored open error tells why.
            display.reach = reachOfUnopened(display.openError);
        } else if (const auto answered = known ? known(*record->service) : std::nullopt) {
            display.reach = *answered ? DisplayReach::reachable : DisplayReach::noAnswer;
        } else {
            // Provisional: the loop over asking raises it to reachable if the monitor answers.
            display.reach = DisplayReach::noAnswer;
            // The task is tied to its display by index, because found may reallocate as it grows.
            // It holds its own copy of service but only a reference to clock, which the tasks
            // share and which must outlive them.
            asking.emplace_back(found.size(), std::async(std::launch::async, [service = record->service, &clock] {
                                    std::uint16_t current = 0;
                                    std::uint16_t maximum = 0;
                                    return answersOnce(*service, clock, current, maximum);
                                }));
        }
        found.push_back(std::move(display));
    }
    for (auto& [index, answer] : asking) {
        // Waits for each task in turn, so the total wait is about that of the slowest monitor, not
        // the sum. An exception thrown in a task comes out here.
        if (answer.get()) found[index].reach = DisplayReach::reachable;
    }
    return found;
}

// Returns false without recording anything when there is no handle or channel, since no monitor
// was asked. Otherwise the outcome is noted either way, so a monitor that answers again replaces
// its earlier silent mark.
bool probeMonitor(const MonitorHandle& handle, platform::Clock& clock) {
    const auto channel = handle ? handle->channel() : nullptr;
    if (!channel) return false;
    std::uint16_t current = 0;
    std::uint16_t maximum = 0;
    // Held until the reading is handed over, so no other reader of the channel comes between.
    const auto lock = channel->lockExchange();
    if (!answersOnce(*channel, clock, current, maximum)) {
        // Until it answers, what the pages ask it is one request each, not the transport's retries.
        MonitorAnswers::noteSilent(channel);
        return false;
    }
    MonitorAnswers::noteAnswered(channel);
    // The probe has already read the brightness, so the handle gets that reading instead of it
    // being thrown away.
    handle->handOver(vcp::kBrightness, {current, maximum});
    return true;
}

bool anyReachable(const std::vector<DetectedDisplay>& displays) {
    return std::any_of(displays.begin(), displays.end(),
                       [](const DetectedDisplay& d) { return d.reach == DisplayReach::reachable; });
}

std::string reachReason(const DetectedDisplay& display) {
    // Stands in for the device name so that the sentences still read well without one.
    const std::string bus = display.busDevice.empty() ? std::string("its bus") : display.busDevice;
    switch (display.reach) {
        case DisplayReach::reachable:
            return "answers over DDC/CI on " + bus;
        case DisplayReach::noBus:
            return "its connection has no DDC/CI bus";
        case DisplayReach::busMissing:
            return bus +
                   " does not exist: load the i2c-dev module (sudo modprobe i2c-dev; the lumora-center "
                   "package loads it at boot)";
        case DisplayReach::busDenied:
            return bus +
                   " cannot be opened: permission denied; install the lumora-center package (its udev "
                   "rule gives the logged-in user the bus) or join the \"i2c\" group, then log in again";
        case DisplayReach::busFailed:
            return bus + " cannot be opened: " + std::strerror(display.openError);
        case DisplayReach::noAnswer:
            return "no answer over DDC/CI on " + bus + " (DDC/CI may be off in the monitor's menu)";
        case DisplayReach::otherMaker:
            return "not a monitor of the maker";
    }
    // Reached only by a value outside the enumerators above.
    return {};
}

std::string detectionReport(const std::vector<DetectedDisplay>& displays) {
    if (displays.empty()) return "No external display found.\n";
    std::string text;
    const auto field = [&text](const char* label, const std::string& value) {
        std::string line = std::string("   ") + label + ":";
        // Values line up at column 20, with at least one space after the colon. "   I2C bus:" is
        // 11 characters and is padded to 20, while a label of 17 characters makes 21 and pushes
        // its value to 22.
        line.resize(std::max<std::size_t>(line.size() + 1, 20), ' ');
        text += line + value + "\n";
    };
    for (const auto& display : displays) {
        if (!text.empty()) text += "\n";
        // Headed by the display number, the number get, set and caps take.
        text += display.reach == DisplayReach::reachable
                    ? "Display " + std::to_string(display.displayId) + "\n"
                    : std::string("Unreachable display\n");
        field("Display number", std::to_string(display.displayId));
        field("Connector", display.connection.empty() ? std::string("unknown") : display.connection);
        field("I2C bus", display.busDevice.empty() ? std::string("none") : display.busDevice);
        // Written as maker:name:serial. A missing maker or name shows as "?" so the positions stay
        // readable, while a missing serial is dropped together with its colon.
        std::string monitor = display.manufacturer.empty() ? std::string("?") : display.manufacturer;
        monitor += ":" + (display.name.empty() ? std::string("?") : display.name);
        if (!display.serial.empty()) monitor += ":" + display.serial;
        field("Monitor", monitor);
        field(display.reach == DisplayReach::reachable ? "DDC/CI" : "Reason", reachReason(display));
    }
    return text;
}

}  // namespace lumora::sdk
