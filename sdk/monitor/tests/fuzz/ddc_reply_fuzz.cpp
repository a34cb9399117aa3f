// Replies of a DDC/CI monitor (or of anything else on the bus) reach the transport through the I2C
// channel: any bytes, short or failed reads and unacknowledged writes must give a clean failure or a
// checked value, never a fault. The input: one byte choosing the request, then the channel's script
// (reply_script.h).
#include <cstddef>
#include <cstdint>

#include "lumora/monitor/silicon_ddc.h"
#include "lumora/platform/clock.h"
#include "reply_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lumora::sdk::SiliconDDC;
    if (size == 0) return 0;
    lumora::sdk::testing::ScriptedChannel channel;
    lumora::sdk::testing::scriptReplies(channel, {data + 1, size - 1});
    lumora::platform::ManualClock clock;
    std::uint16_t current = 0;
    std::uint16_t maximum = 0;
    switch (data[0] % 5) {
        case 0:
            SiliconDDC::readVCP(&channel, 0x10, current, maximum, clock);
            break;
        case 1:
            SiliconDDC::writeVCP(&channel, 0x10, 50, clock);
            break;
        case 2:
            SiliconDDC::readCapabilities(&channel, clock);
            break;
        case 3:
            SiliconDDC::edidDisplayName(&channel, clock);
            break;
        default:
            SiliconDDC::readEDID(&channel, clock);
            break;
    }
    return 0;
}
