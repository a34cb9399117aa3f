// Decodes any input as each of the capture records, and encodes back what decodes.
#include <cstddef>
#include <cstdint>

#include "capture_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora::capture;
    // The last arguments mean no parser callback and no exceptions: malformed input gives a
    // discarded value instead of a throw that would end the run.
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    if (auto list = decodeDisplayList(json)) {
        (void)toJson(*list).dump();
    }
    // dump() throws on invalid UTF-8, but the parser has already refused such strings.
    if (auto window = decodeWindowProperty(json)) {
        (void)toJson(*window).dump();
    }
    if (auto windows = decodeWindowList(json)) {
        (void)toJson(*windows).dump();
    }
    if (auto config = decodeStartCaptureConfig(json)) {
        (void)toJson(*config).dump();
    }
    return 0;
}
