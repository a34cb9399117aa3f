// The configuration file may be edited or damaged by anything on the machine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/multiscreen_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace mm = lumora::multimonitor;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto reading = mm::decodeConfig(text)) {
        // What decodes must encode and decode to the same record, with nothing refused.
        const auto again = mm::decodeConfig(mm::encodeConfig(reading->config));
        if (!again || again->config != reading->config || !again->refused.empty()) {
            __builtin_trap();
        }
        // A merge into the file keeps every readable member it was not asked to write.
        const auto merged = mm::decodeConfig(mm::mergeConfig(text, mm::defaultConfig(), {}));
        if (!merged || !merged->refused.empty()) {
            __builtin_trap();
        }
        for (const auto member : mm::allConfigMembers()) {
            if (!reading->refused.contains(member) &&
                mm::changedMembers(reading->config, merged->config).contains(member)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
