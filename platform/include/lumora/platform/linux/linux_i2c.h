#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lumora/platform/i2c_channel.h"

namespace lumora::platform {

// A real I2C bus of the machine, /dev/i2c-N, driven with the I2C_RDWR ioctl so that every write and
// read is exactly the messages DDC/CI and EDID need (no SMBus emulation, no added offset bytes):
//  - write: one message to the chip, the data address first, then the bytes;
//  - read of the DDC/CI chip: one plain read message;
//  - read of another chip (the EDID): a one-byte write of the offset and the read, in one
//    transaction with a repeated start.
// Thread-safe (each call is one ioctl); exchanges still take lockExchange().
class LinuxI2CChannel final : public I2CChannel {
public:
    // Opens /dev/i2c-<bus> for reading and writing; nothing when it cannot be opened (no such bus,
    // no permission). While a channel of the bus is alive, opening it again returns that same
    // channel, so every user of one bus shares its exchange lock. sysFolder is where the bus's sysfs
    // entry is looked up for path().
    static std::shared_ptr<LinuxI2CChannel> open(
        int bus, const std::filesystem::path& devFolder = "/dev",
        const std::filesystem::path& sysFolder = "/sys/class/i2c-dev");
    ~LinuxI2CChannel() override;

    bool write(std::uint8_t chip, std::uint8_t dataAddress, std::span<const std::uint8_t> bytes) override;
    bool read(std::uint8_t chip, std::uint8_t offset, std::span<std::uint8_t> buffer) override;
    // The bus adapter's sysfs device path and its name, or the device file when sysfs has neither.
    std::string path() const override;

    int bus() const { return bus_; }

private:
    LinuxI2CChannel(int fd, int bus, std::string path);

    int fd_;
    int bus_;
    std::string path_;
};

// The numbers N of the /dev/i2c-N device files, ascending; empty (not an error) on a machine
// without I2C buses.
std::vector<int> listI2CBuses(const std::filesystem::path& devFolder = "/dev");

}  // namespace lumora::platform
