#pragma once

#include <cstdint>

#include "lumora/platform/i2c_channel.h"

namespace lumora::sdk {

// A bus that carries I2C writes and reads to a monitor, over one kind of service. Declared for
// back ends that want a common shape; the transport itself calls the channel directly.
template <typename Service>
class I2CBus {
public:
    using ServiceType = Service;
    virtual ~I2CBus() = default;

    virtual bool I2CWrite(ServiceType service, std::uint8_t destinationAddress, std::uint32_t sourceAddress,
                          const std::uint8_t* sendBuffer, std::uint32_t sendBufferSize) = 0;
    virtual bool I2CRead(ServiceType service, std::uint8_t destinationAddress, const std::uint8_t* sendBuffer,
                         std::uint32_t sendBufferSize, std::uint8_t replySubAddress,
                         std::uint8_t* replyBuffer, std::uint32_t replyBufferSize) = 0;
};

// Over a display's I2C channel, with 7-bit chip addresses; the read sends no buffer.
class ARM64I2CBus final : public I2CBus<platform::I2CChannel*> {
public:
    bool I2CWrite(platform::I2CChannel* service, std::uint8_t destinationAddress, std::uint32_t sourceAddress,
                  const std::uint8_t* sendBuffer, std::uint32_t sendBufferSize) override;
    bool I2CRead(platform::I2CChannel* service, std::uint8_t destinationAddress,
                 const std::uint8_t* sendBuffer, std::uint32_t sendBufferSize, std::uint8_t replySubAddress,
                 std::uint8_t* replyBuffer, std::uint32_t replyBufferSize) override;
};

// Over the framebuffer I2C layer (framebuffer_i2c.h), with 8-bit bus addresses; the service is the
// framebuffer number and the source address is not used.
class FramebufferI2CBus final : public I2CBus<std::uint32_t> {
public:
    bool I2CWrite(std::uint32_t service, std::uint8_t destinationAddress, std::uint32_t sourceAddress,
                  const std::uint8_t* sendBuffer, std::uint32_t sendBufferSize) override;
    bool I2CRead(std::uint32_t service, std::uint8_t destinationAddress, const std::uint8_t* sendBuffer,
                 std::uint32_t sendBufferSize, std::uint8_t replySubAddress, std::uint8_t* replyBuffer,
                 std::uint32_t replyBufferSize) override;
};

}  // namespace lumora::sdk
