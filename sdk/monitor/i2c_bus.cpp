/*
 * Adapts two I2C back ends to the shared bus interface. The channel variant checks its pointers,
 * wraps the raw buffers in spans and calls the channel object; the framebuffer variant forwards to
 * the C layer by framebuffer number. Neither keeps state, and both return the callee's result
 * unchanged.
 */
#include "lumora/monitor/i2c_bus.h"

#include <span>

#include "lumora/monitor/framebuffer_i2c.h"

namespace lumora::sdk {

bool ARM64I2CBus::I2CWrite(platform::I2CChannel* service, std::uint8_t destinationAddress,
                           std::uint32_t sourceAddress, const std::uint8_t* sendBuffer,
                           std::uint32_t sendBufferSize) {
    // A null buffer is accepted only with size 0, where it becomes an empty span.
    if (!service || (!sendBuffer && sendBufferSize > 0)) return false;
    // Only the low byte of the source address is passed on: 0x151 becomes 0x51.
    return service->write(destinationAddress, static_cast<std::uint8_t>(sourceAddress),
                          std::span<const std::uint8_t>(sendBuffer, sendBufferSize));
}

// The send buffer and its size are ignored, so a request that must precede the reply needs its own
// I2CWrite.
bool ARM64I2CBus::I2CRead(platform::I2CChannel* service, std::uint8_t destinationAddress, const std::uint8_t*,
                          std::uint32_t, std::uint8_t replySubAddress, std::uint8_t* replyBuffer,
                          std::uint32_t replyBufferSize) {
    if (!service || (!replyBuffer && replyBufferSize > 0)) return false;
    return service->read(destinationAddress, replySubAddress,
                         std::span<std::uint8_t>(replyBuffer, replyBufferSize));
}

bool FramebufferI2CBus::I2CWrite(std::uint32_t service, std::uint8_t destinationAddress, std::uint32_t,
                                 const std::uint8_t* sendBuffer, std::uint32_t sendBufferSize) {
    // No pointer check happens here; the arguments reach the C layer as given.
    return I2CWriteBusImpl(service, destinationAddress, sendBuffer, sendBufferSize);
}

bool FramebufferI2CBus::I2CRead(std::uint32_t service, std::uint8_t destinationAddress,
                                const std::uint8_t* sendBuffer, std::uint32_t sendBufferSize,
                                std::uint8_t replySubAddress, std::uint8_t* replyBuffer,
                                std::uint32_t replyBufferSize) {
    // Unlike the channel variant, this hands over request and reply buffers in one call.
    return I2CReadBusImpl(service, destinationAddress, sendBuffer, sendBufferSize, replySubAddress,
                          replyBuffer, replyBufferSize);
}

}  // namespace lumora::sdk
