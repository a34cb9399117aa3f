// The configuration file may be edited or damaged by anything on the machine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/multiscreen_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto config = lumora::multimonitor::decodeConfig(text)) {
        // What decodes must encode and decode to the same record.
        if (lumora::multimonitor::decodeConfig(lumora::multimonitor::encodeConfig(*config)) != config) {
            __builtin_trap();
        }
    }
    return 0;
}
