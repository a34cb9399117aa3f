// Simulated monitor definitions come from files a user names (--simulate FILE): any text must load or
// be refused with a reason, and a monitor built from what loads must answer its EDID and a
// capabilities request without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lumora/platform/sim/simulated_monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora::platform;
    std::string error;
    auto definition =
        SimulatedMonitorDefinition::fromJson(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (!definition) {
        if (error.empty()) std::abort();  // a refusal always gives its reason
        return 0;
    }
    SimulatedMonitor monitor(std::move(*definition));
    std::uint8_t block[128];
    monitor.read(kEDIDChipAddress, 0, block);
    monitor.read(kEDIDChipAddress, 0x80, block);
    // Capabilities at offset 0: 0x51, 0x83, 0xF3, offset high, offset low, checksum.
    const std::uint8_t request[] = {0x83, 0xF3, 0x00, 0x00, 0x6E ^ 0x51 ^ 0x83 ^ 0xF3};
    std::uint8_t reply[38];
    if (monitor.write(kDDCCIChipAddress, 0x51, request)) monitor.read(kDDCCIChipAddress, 0, reply);
    return 0;
}
