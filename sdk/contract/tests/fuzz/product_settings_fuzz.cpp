// "product.json" is a file a packager or a user may change: any text must give the settings or
// nothing, never a fault, and what parses must answer the series-code check.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lumora/contract/product_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto settings =
        lumora::sdk::ProductSettings::fromJson(std::string(reinterpret_cast<const char*>(data), size));
    if (settings) {
        for (const std::uint32_t value : {0u, 0x45u, 0xFFu, 0x100u, 0xFFFFFFFFu})
            settings->isMonitorSeriesCode(value);
    }
    return 0;
}
