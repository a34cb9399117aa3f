// Streams of touch codes and slide positions, two bytes per report, with a time step byte.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "lumora/glassesdevice/touch_bar.h"
#include "lumora/platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumora::platform::ManualClock clock;
    lumora::glassesdevice::TouchBarGestures gestures(clock);
    for (std::size_t i = 0; i + 2 < size; i += 3) {
        gestures.step(data[i], data[i + 1]);
        clock.advance(std::chrono::milliseconds(data[i + 2] * 4));
    }
    return 0;
}
