// Capability strings come from the monitor: any bytes must parse without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/capability_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = lumora::presets::capabilitesFunc::parseCapabilityString(text);
    if (const auto vcp = entries.find("vcp"); vcp != entries.end()) {
        lumora::presets::capabilitesFunc::parseVCPCodeList(vcp->second);
    }
    lumora::presets::capabilitesFunc::parseVCPCodeList(text);
    return 0;
}
