// What a DDC/CI client sends a simulated monitor, in any order and shape: request frames byte by
// byte, reads of any length at any offset of either chip. The monitor must drop what is malformed
// and never fault. The input is a list of operations: one byte of kind and length, then the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lumora/platform/edid_facts.h"
#include "lumora/platform/sim/simulated_monitor.h"

namespace {

lumora::platform::SimulatedMonitorDefinition definition() {
    lumora::platform::SimulatedMonitorDefinition monitor;
    monitor.name = "FZ27";
    monitor.path = "sim/fuzz";
    lumora::platform::EdidFacts facts;
    facts.pnpId = "KVO";
    facts.name = "FZ27";
    monitor.edid = lumora::platform::makeEdid(facts);
    monitor.capabilities =
        "(prot(monitor)type(LCD)model(FZ27)cmds(01 02 03 0C F3)vcp(10 12 E3(00 01))mccs_ver(2.2))";
    monitor.capabilityChunkSize = 7;
    monitor.vcp = {{0x10, {50, 100}}, {0x12, {70, 100}}, {0xE3, {0x0100, 0xFFFF}}};
    monitor.velmorPictureModeReadBack = true;
    return monitor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora::platform;
    SimulatedMonitor monitor(definition());
    std::span<const std::uint8_t> input(data, size);
    std::vector<std::uint8_t> buffer;
    while (input.size() >= 2) {
        const std::uint8_t kind = input[0];
        const std::uint8_t address = input[1];
        const std::size_t length = kind & 0x3F;
        input = input.subspan(2);
        const std::uint8_t chip = (kind & 0x40) ? kEDIDChipAddress : kDDCCIChipAddress;
        if (kind & 0x80) {
            buffer.assign(length, 0);
            monitor.read(chip, address, buffer);
        } else {
            const auto bytes = input.first(std::min(length, input.size()));
            monitor.write(chip, address, bytes);
            input = input.subspan(bytes.size());
        }
    }
    return 0;
}
