// The C interface takes its display number as text from any caller: any bytes must select a listed
// monitor or fail, and the capability text must stay inside the buffer the caller gives. Runs on the
// two simulated monitors the application ships (displays 2 and 3). The input: the display-number
// text up to a NUL, then a VCP code, a buffer size and a value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lumora/monitor/monitor_c_api.h"
#include "lumora/platform/clock.h"
#include "monitor_list.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static lumora::platform::ManualClock clock;  // the protocol's pauses pass at once
    lumora::sdk::MonitorList::shared().setClock(&clock);
    if (UseSimulatedDisplays(LUMORA_SIMULATED_MONITORS_DIR) != 1 || EnumMonitorsCount() != 2) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    const std::size_t textLength = std::find(text, text + size, '\0') - text;
    const std::string displayID(text, textLength);
    const std::uint8_t* rest = data + std::min(size, textLength + 1);
    const std::size_t restSize = size - std::min(size, textLength + 1);
    const std::uint32_t code = restSize > 0 ? rest[0] : 0x10;
    const std::uint32_t capacity = restSize > 1 ? rest[1] : 64;
    const std::uint32_t value = restSize > 2 ? rest[2] : 50;

    std::uint32_t current = 0;
    std::uint32_t maximum = 0;
    GetVCP(displayID.c_str(), code, &current, &maximum);
    GetBrightness(displayID.c_str(), &current, &maximum);
    GetFWVersion(displayID.c_str(), &current, &maximum);
    GetKAVOMonitorSupport(displayID.c_str());
    // The buffer with a guard after it that must stay untouched.
    std::vector<char> buffer(capacity + 1, '#');
    std::uint32_t length = 0;
    const auto listed = GetCapabilitiesText(displayID.c_str(), buffer.data(), capacity, &length);
    if (buffer[capacity] != '#') std::abort();
    // A successful call leaves a terminated string in any buffer of at least one byte.
    if (listed == 1 && capacity > 0 && std::memchr(buffer.data(), '\0', capacity) == nullptr) std::abort();
    if (code == 0x10 && value <= 100) SetBrightness(displayID.c_str(), value);
    return 0;
}
