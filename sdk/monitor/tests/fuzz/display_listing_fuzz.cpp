// The display listing is another program's JSON output: any text must give the listed displays or
// nothing, without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lumora/monitor/display_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumora::sdk::parseDisplayListing(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
