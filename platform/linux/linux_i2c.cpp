/*
 * Talks to chips on Linux I2C buses through the i2c-dev device files and lists the buses present.
 * Opening a bus yields a shared channel that owns the file descriptor, and its reads and writes
 * each become a single kernel transaction. The channel's path text is worked out once, at opening,
 * from sysfs where possible.
 */
#include "lumora/platform/linux/linux_i2c.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace lumora::platform {

namespace {

// One I2C_RDWR transaction; retried only when a signal interrupted it.
bool transfer(int fd, i2c_msg* messages, unsigned count) {
    i2c_rdwr_ioctl_data data{messages, count};
    int result;
    do {
        result = ::ioctl(fd, I2C_RDWR, &data);
    } while (result < 0 && errno == EINTR);
    // I2C_RDWR returns the number of messages carried out, so a read with an offset succeeds only
    // with 2; a smaller count is a failure.
    return result == static_cast<int>(count);
}

std::string describeBus(int bus, const std::filesystem::path& devFolder,
                        const std::filesystem::path& sysFolder) {
    const auto entry = sysFolder / ("i2c-" + std::to_string(bus));
    std::error_code error;
    auto device = std::filesystem::canonical(entry / "device", error);
    std::string name;
    std::ifstream nameFile(entry / "name");
    std::getline(nameFile, name);
    // Falls back in steps: the resolved device path, else the sysfs entry if only the name could
    // be read, else the device file. Bus 4 with neither gives i2c-4 under devFolder.
    if (error && name.empty()) return (devFolder / ("i2c-" + std::to_string(bus))).string();
    std::string text = error ? entry.string() : device.string();
    if (!name.empty()) text += "/" + name;
    return text;
}

}  // namespace

std::shared_ptr<LinuxI2CChannel> LinuxI2CChannel::open(int bus, const std::filesystem::path& devFolder,
                                                       const std::filesystem::path& sysFolder) {
    if (bus < 0) return nullptr;
    const auto file = devFolder / ("i2c-" + std::to_string(bus));
    // Every opener of one bus shares one channel object, and so its one exchange lock.
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<LinuxI2CChannel>> opened;
    std::lock_guard lock(mutex);
    // The map holds weak pointers, so it does not keep a bus open: once the last holder lets go,
    // the descriptor closes and the next call opens the file anew.
    if (auto existing = opened[file.string()].lock()) return existing;
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::shared_ptr<LinuxI2CChannel> channel(
        new LinuxI2CChannel(fd, bus, describeBus(bus, devFolder, sysFolder)));
    opened[file.string()] = channel;
    return channel;
}

LinuxI2CChannel::LinuxI2CChannel(int fd, int bus, std::string path)
    : fd_(fd), bus_(bus), path_(std::move(path)) {}

LinuxI2CChannel::~LinuxI2CChannel() { ::close(fd_); }

bool LinuxI2CChannel::write(std::uint8_t chip, std::uint8_t dataAddress,
                            std::span<const std::uint8_t> bytes) {
    // The data address takes one byte of the message and its length field has 16 bits, so at most
    // 65534 data bytes fit. Three data bytes make a message of 4.
    if (bytes.size() + 1 > 0xFFFF) return false;
    std::vector<std::uint8_t> message;
    message.reserve(bytes.size() + 1);
    message.push_back(dataAddress);
    message.insert(message.end(), bytes.begin(), bytes.end());
    i2c_msg write{chip, 0, static_cast<std::uint16_t>(message.size()), message.data()};
    return transfer(fd_, &write, 1);
}

bool LinuxI2CChannel::read(std::uint8_t chip, std::uint8_t offset, std::span<std::uint8_t> buffer) {
    if (buffer.empty() || buffer.size() > 0xFFFF) return false;
    const auto length = static_cast<std::uint16_t>(buffer.size());
    // For this chip the offset is not sent; the read starts directly.
    if (chip == kDDCCIChipAddress) {
        i2c_msg read{chip, I2C_M_RD, length, buffer.data()};
        return transfer(fd_, &read, 1);
    }
    // Both messages go in one transaction, so no other transfer can come between setting the
    // offset and reading from it.
    i2c_msg messages[] = {{chip, 0, 1, &offset}, {chip, I2C_M_RD, length, buffer.data()}};
    return transfer(fd_, messages, 2);
}

std::string LinuxI2CChannel::path() const { return path_; }

std::vector<int> listI2CBuses(const std::filesystem::path& devFolder) {
    std::vector<int> buses;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(devFolder, error)) {
        const auto name = entry.path().filename().string();
        if (name.rfind("i2c-", 0) != 0) continue;
        int bus = -1;
        const auto* first = name.data() + 4;
        const auto* last = name.data() + name.size();
        const auto [end, code] = std::from_chars(first, last, bus);
        // The whole rest of the name must be a number: i2c-12 gives 12, while i2c-3a stops at the
        // a and is left out.
        if (code == std::errc{} && end == last && first != last) buses.push_back(bus);
    }
    // Directory order is unspecified; sorting the numbers puts 2 before 10, which sorting the
    // names would not.
    std::sort(buses.begin(), buses.end());
    return buses;
}

}  // namespace lumora::platform
