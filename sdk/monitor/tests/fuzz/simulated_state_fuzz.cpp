// "Simulation/SimulatedMonitorState.json" is shared by every process of the simulated mode and may be
// cut short or edited: any bytes must parse or be refused; what parses must write back to a text that
// parses to the same table with nothing refused, and keys made of any bytes must be text JSON carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "simulated_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora::sdk;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (const auto parsed = parseSimulatedState(bytes)) {
        const auto again = parseSimulatedState(simulatedStateText(parsed->monitors));
        if (!again || again->monitors != parsed->monitors || !again->refused.empty()) std::abort();
    }
    // Any bytes as a definition source: the key must be valid UTF-8 (dump() throws otherwise).
    const auto key = simulatedStateKey(bytes, "sim/KR32U");
    nlohmann::json(key).dump();
    return 0;
}
