// The "GetDistance" reply comes from another process: any text must be refused or give a distance
// inside the slider's range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/viewing_distance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using lumora::veyra::ViewingDistanceController;
    if (const auto distance = lumora::veyra::parseDistanceReply(text)) {
        if (!(*distance >= ViewingDistanceController::kRange.minValue &&
              *distance <= ViewingDistanceController::kRange.maxValue)) {
            std::abort();
        }
    }
    return 0;
}
