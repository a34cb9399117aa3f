// The framebuffer layer's C functions over a channel that answers anything: the VCP get and set, the
// capability string, the EDID and the name and serial into buffers of any size, without a fault or a
// write past a buffer. The input: a byte choosing the request, one giving the buffer size, then the
// channel's script (reply_script.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lumora/monitor/framebuffer_i2c.h"
#include "lumora/platform/clock.h"
#include "reply_script.h"

namespace {

constexpr std::uint32_t kFramebuffer = 7;
std::shared_ptr<lumora::sdk::testing::ScriptedChannel> channel;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static lumora::platform::ManualClock clock;
    lumora::sdk::FramebufferI2CEnvironment environment;
    environment.channel = [](std::uint32_t framebuffer) -> std::shared_ptr<lumora::platform::I2CChannel> {
        return framebuffer == kFramebuffer ? channel : nullptr;
    };
    environment.clock = &clock;
    lumora::sdk::setFramebufferI2CEnvironment(std::move(environment));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    channel = std::make_shared<lumora::sdk::testing::ScriptedChannel>();
    lumora::sdk::testing::scriptReplies(*channel, {data + 2, size - 2});
    // A buffer of the size the input asks for, with a guard byte that must stay untouched.
    const std::size_t capacity = data[1] % 64 + 1;
    char text[65 + 1];
    std::memset(text, 0, sizeof text);
    text[capacity] = '#';
    std::uint16_t current = 0;
    std::uint16_t maximum = 0;
    std::uint16_t length = 0;
    std::uint8_t edid[128];
    char serial[65 + 1] = {};
    switch (data[0] % 5) {
        case 0:
            GetVCPCommandImpl(kFramebuffer, 0x10, &current, &maximum);
            break;
        case 1:
            SetVCPCommandImpl(kFramebuffer, 0x10, 20);
            break;
        case 2:
            GetCapabilitiesRequestImpl(kFramebuffer, text, capacity, &length);
            break;
        case 3:
            serial[capacity] = '#';
            GetModelNameAndSNImpl(kFramebuffer, text, capacity, serial, capacity);
            if (serial[capacity] != '#') std::abort();
            break;
        default:
            GetEDIDImpl(kFramebuffer, edid);
            break;
    }
    if (text[capacity] != '#') std::abort();
    channel.reset();
    return 0;
}
