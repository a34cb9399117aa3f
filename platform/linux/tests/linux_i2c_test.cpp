/*
 * Runs the bus listing and channel opening against temporary folders filled with ordinary files
 * named like bus devices, so the checks need no I2C hardware. Each test builds its own folder and
 * passes its path in place of the default device folder.
 */
#include "lumora/platform/linux/linux_i2c.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lumora/platform/paths.h"

using lumora::platform::LinuxI2CChannel;
using lumora::platform::listI2CBuses;
using lumora::platform::TemporaryFolder;

TEST(LinuxI2C, ListsOnlyTheBusDeviceFilesInOrder) {
    TemporaryFolder dev("lumora-i2c-dev");
    // The number after the prefix must be whole: an empty one, "x1" and "2a" are all dropped. The
    // rest sort as integers, giving 3 before 10, where sorting by name would put "i2c-10" first.
    for (const char* name : {"i2c-10", "i2c-3", "i2c-", "i2c-x1", "i2c-2a", "tty0"}) {
        std::ofstream(dev.path() / name).put('\0');
    }
    EXPECT_EQ(listI2CBuses(dev.path()), (std::vector<int>{3, 10}));
}

TEST(LinuxI2C, AMachineWithoutBusesReportsNoneWithoutError) {
    TemporaryFolder dev("lumora-i2c-dev");
    EXPECT_TRUE(listI2CBuses(dev.path()).empty());
    EXPECT_TRUE(listI2CBuses(dev.path() / "missing").empty());
    EXPECT_EQ(LinuxI2CChannel::open(4, dev.path()), nullptr);
    EXPECT_EQ(LinuxI2CChannel::open(-1), nullptr);
    // The machine's own buses, whatever they are, are listed without failing.
    for (int bus : listI2CBuses()) EXPECT_GE(bus, 0);
}

TEST(LinuxI2C, TransfersOnAFileThatIsNoBusFailCleanly) {
    TemporaryFolder dev("lumora-i2c-dev");
    std::ofstream(dev.path() / "i2c-7").put('\0');
    // Opening succeeds on a plain file and without the sysfs folder, so a non-null channel does
    // not prove a working bus; only the transfers show that.
    auto channel = LinuxI2CChannel::open(7, dev.path(), dev.path() / "no-sysfs");
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->bus(), 7);
    EXPECT_EQ(channel->path(), (dev.path() / "i2c-7").string());
    const std::uint8_t frame[] = {0x82, 0x01, 0x10, 0xAC};
    std::uint8_t reply[11] = {};
    EXPECT_FALSE(channel->write(0x37, 0x51, frame));
    EXPECT_FALSE(channel->read(0x37, 0x00, reply));
    EXPECT_FALSE(channel->read(0x50, 0x00, reply));
}

TEST(LinuxI2C, OpenersOfOneBusShareOneChannelAndItsLock) {
    TemporaryFolder dev("lumora-i2c-dev");
    std::ofstream(dev.path() / "i2c-2").put('\0');
    auto first = LinuxI2CChannel::open(2, dev.path());
    auto second = LinuxI2CChannel::open(2, dev.path());
    EXPECT_EQ(first, second);
    // Both handles must go, since either one would keep the shared channel alive and the last open
    // would not test reopening.
    first.reset();
    second.reset();
    EXPECT_NE(LinuxI2CChannel::open(2, dev.path()), nullptr) << "reopened once the last user let go";
}
