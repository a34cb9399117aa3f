#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace lumora::platform {

// 7-bit chip addresses on a display's I2C channel.
inline constexpr std::uint8_t kDDCCIChipAddress =
    0x37;  // the monitor's DDC/CI function (0x6E/0x6F on the wire)
inline constexpr std::uint8_t kEDIDChipAddress = 0x50;  // the EDID memory (0xA0/0xA1 on the wire)

// One display's I2C channel: the bus that carries DDC/CI requests and the EDID. Implementations:
// the real /dev/i2c-N bus (linux_i2c.h) and the simulated DDC/CI monitor (simulated_monitor.h).
//
// write() and read() are each one bus transaction and are thread-safe on their own. A DDC/CI
// exchange (a request, the monitor's pause, its reply) spans several of them, so whoever runs one
// holds lockExchange() from the first write to the last read: frames of two threads then never
// interleave on the wire. The lock is recursive, so a caller may group exchanges under one hold.
class I2CChannel {
public:
    using ExchangeLock = std::unique_lock<std::recursive_mutex>;

    I2CChannel() = default;
    virtual ~I2CChannel() = default;
    I2CChannel(const I2CChannel&) = delete;
    I2CChannel& operator=(const I2CChannel&) = delete;

    // Sends dataAddress followed by bytes to the chip in one write message. For DDC/CI the data
    // address is the host's source address 0x51 and bytes is the request frame. True when the chip
    // acknowledged the whole message.
    virtual bool write(std::uint8_t chip, std::uint8_t dataAddress, std::span<const std::uint8_t> bytes) = 0;

    // Fills buffer from the chip. At the DDC/CI chip the offset is not sent (a DDC/CI reply is one
    // plain read message); at any other chip (the EDID) the offset is written first and the bytes
    // are read in the same transaction. True when the whole buffer was read.
    virtual bool read(std::uint8_t chip, std::uint8_t offset, std::span<std::uint8_t> buffer) = 0;

    // Where the channel leads, for logs and for quirks keyed by the bus's driver (for example
    // "/sys/devices/pci0000:00/0000:00:02.0/i2c-5/AMDGPU DM i2c hw bus 1").
    virtual std::string path() const = 0;

    // Held for one whole DDC/CI exchange; see above.
    ExchangeLock lockExchange() { return ExchangeLock(exchangeMutex_); }

private:
    std::recursive_mutex exchangeMutex_;
};

}  // namespace lumora::platform
