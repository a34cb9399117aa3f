#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/sim/simulated_monitor.h"

namespace lumora::platform::emulated {

// One DDC/CI monitor on a DRM connector and its I2C bus.
struct EmulatedMonitor {
    int bus = 0;                               // "bus": N of /dev/i2c-N
    std::string connector;                     // "connector": the DRM folder name, e.g. "card0-DP-1"
    std::optional<std::uint32_t> connectorId;  // "connectorId": the sysfs connector_id, when present
    bool connected = true;                     // "status": "connected" or "disconnected"
    std::string mode = "2560x1440";            // "mode": the first line of the connector's "modes"
    // "access": "denied": opening /dev/i2c-N fails with EACCES, as for a user outside the bus's group
    bool accessDenied = false;
    // "ddcci": false: the EDID answers, DDC/CI never does (a monitor without it, or with it switched off)
    bool ddcci = true;
    std::filesystem::path definitionFile;   // "definition": a simulated monitor definition
    SimulatedMonitorDefinition definition;  // empty when read with Definitions::later
};

// One hidraw node and the HID device behind it.
struct EmulatedHidDevice {
    int node = 0;                          // "node": N of /dev/hidrawN
    std::uint32_t busType = 3;             // "busType": 3 USB, 5 Bluetooth
    std::uint32_t vendorId = 0;            // "vendorId"
    std::uint32_t productId = 0;           // "productId"
    std::string name;                      // "name": the USB product text and HID_NAME
    std::vector<std::uint8_t> descriptor;  // "descriptor": hexadecimal report descriptor
    // "featureReports": {"5": "0501..."}: what a feature-report read of that id returns.
    std::map<std::uint8_t, std::vector<std::uint8_t>> featureReports;
    // "inputReports": ["01...", ...]: sent, in order, to every opener right after it opens the node.
    std::vector<std::vector<std::uint8_t>> inputReports;
};

// A machine of emulated devices, from its definition file:
//   { "monitors": [ { "bus": 5, "connector": "card0-DP-1", "connectorId": 71,
//                     "definition": "NK27QG.json" } ],
//     "hidraw":   [ { "node": 0, "vendorId": 11983, "productId": 4161, "name": "Dial",
//                     "descriptor": "06 00 ff ...", "featureReports": { "5": "05 01" },
//                     "inputReports": [ "01 02" ] } ] }
// A relative "definition" is taken from the definition file's folder.
struct EmulatedMachine {
    std::vector<EmulatedMonitor> monitors;
    std::vector<EmulatedHidDevice> hidDevices;

    // Definitions::later leaves every monitor's definition unread, for the emulation to read the
    // definition of a bus when it is first used: a process that uses one monitor of the desk, or none,
    // does not parse them all at its start.
    enum class Definitions { read, later };
    static std::optional<EmulatedMachine> fromFile(const std::filesystem::path& file, std::string* error,
                                                   Definitions definitions = Definitions::read);

    const EmulatedMonitor* monitorOnBus(int bus) const;
    const EmulatedHidDevice* hidDevice(int node) const;
};

// The fake tree under `root` that the emulation answers from: root/sys (what /sys reads as),
// root/dev (what a listing of /dev shows) and root/state (VCP values and counts shared by the
// processes that use the machine). Written fresh: an old tree under root is removed first.
bool writeEmulatedTree(const EmulatedMachine& machine, const std::filesystem::path& root, std::string* error);

// The entries of one hidraw node in the fake tree (its HID device, USB device and node), written
// again when it is plugged back in.
bool writeHidrawTree(const EmulatedHidDevice& device, const std::filesystem::path& root, std::string* error);

// The entries of a hidraw node in the fake tree, removed when the device is unplugged.
std::vector<std::filesystem::path> hidrawTreeEntries(const EmulatedHidDevice& device,
                                                     const std::filesystem::path& root);

// The state file of a bus: {"vcp": {"10": {"current": 50, "maximum": 100}, ...}, "edidReads": 1, ...}.
std::filesystem::path busStateFile(const std::filesystem::path& root, int bus);

// Hexadecimal text, white space allowed, as bytes; nothing when it is not.
std::optional<std::vector<std::uint8_t>> bytesFromHex(const std::string& text);

}  // namespace lumora::platform::emulated
