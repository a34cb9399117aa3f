/*
 * Checks the I2C layer that addresses monitors by framebuffer number, from raw frames up to the
 * FramebufferDDCfunc and bus wrappers. A process-wide environment maps a framebuffer to its
 * channel and supplies the clock, so a test must install its own environment and put the former
 * one back. Requests then build a frame, send it while holding the framebuffer's semaphore, wait
 * on the clock and check the reply. A simulated monitor serves the round trips, and a scripted
 * channel records transfers and plays back chosen replies. The clocks record their pauses, which
 * lets the tests check exact waiting times.
 */
#include "lumora/monitor/framebuffer_i2c.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>

#include "lumora/monitor/framebuffer_ddc_func.h"
#include "lumora/monitor/i2c_bus.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "scripted_channel.h"

using namespace std::chrono_literals;
using lumora::platform::I2CChannel;
using lumora::platform::ManualClock;
using lumora::platform::SimulatedMonitor;
using lumora::sdk::FramebufferDDCfunc;
using lumora::sdk::FramebufferI2CEnvironment;
using lumora::sdk::setFramebufferI2CEnvironment;
using lumora::sdk::testing::ScriptedChannel;
using lumora::sdk::testing::vcpReply;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Framebuffers 1 and 2 lead to the test's channels; every other one has none.
class FramebufferLayer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        monitor =
            SimulatedMonitor::fromFile(std::string(LUMORA_SIMULATED_MONITORS_DIR) + "/NK27QG.json", &error);
        ASSERT_TRUE(monitor) << error;
        // The call returns the environment it replaces, which is kept for TearDown.
        previous = setFramebufferI2CEnvironment(layerEnvironment());
    }
    // The installed environment points to this fixture's clock and captures this, so it has to be
    // replaced before the fixture is destroyed.
    void TearDown() override { setFramebufferI2CEnvironment(std::move(previous)); }

    // The lambda reads the members at the time of each lookup, so a test can change the scripted
    // channel after the environment is installed. A null channel means that the framebuffer has no
    // monitor.
    FramebufferI2CEnvironment layerEnvironment() {
        return {[this](std::uint32_t framebuffer) -> std::shared_ptr<I2CChannel> {
                    if (framebuffer == 1) return monitor;
                    if (framebuffer == 2) return scripted;
                    return nullptr;
                },
                &clock};
    }

    ManualClock clock;
    std::shared_ptr<SimulatedMonitor> monitor;
    std::shared_ptr<ScriptedChannel> scripted = std::make_shared<ScriptedChannel>();
    FramebufferI2CEnvironment previous;
};

// Whether the framebuffer's semaphore was taken at every pause.
class HoldCheckingClock final : public lumora::platform::Clock {
public:
    explicit HoldCheckingClock(std::uint32_t framebuffer) : framebuffer_(framebuffer) {}
    std::chrono::system_clock::time_point now() const override { return {}; }
    std::chrono::steady_clock::time_point monotonicNow() const override { return {}; }
    void sleepFor(std::chrono::microseconds duration) override {
        auto* queue = I2CRequestQueue(framebuffer_);
        // The pause happens on the thread that may be holding the semaphore, so a blocking acquire
        // would wait for itself forever. A successful try means the semaphore was free, and it is
        // given back at once so that the probe changes nothing.
        const bool free = queue->semaphore.try_acquire();
        if (free) queue->semaphore.release();
        pauses.push_back({duration, !free});
    }
    std::vector<std::pair<std::chrono::microseconds, bool>> pauses;

private:
    std::uint32_t framebuffer_;
};

}  // namespace

TEST_F(FramebufferLayer, FramesCarryTheHostSubAddressAndTheDestinationInTheirChecksums) {
    std::uint16_t current = 0, maximum = 0;
    SetVCPCommandImpl(2, 0x10, 50);
    GetVCPCommandImpl(2, 0x10, &current, &maximum);
    char text[64] = "";
    std::uint16_t length = 0;
    DDCCapabilitiesRequest(2, text, sizeof text, &length);
    // The last byte is the XOR of 0x6E, 0x51 and the bytes before it. 0x6E is chip address 0x37
    // shifted left by one. For the second frame, 0x6E ^ 0x51 = 0x3F, then ^ 0x82 = 0xBD, ^ 0x01 =
    // 0xBC and ^ 0x10 = 0xAC. In the first frame, 0x32 is the value 50.
    const Bytes expected[] = {
        {0x84, 0x03, 0x10, 0x00, 0x32, 0x9A}, {0x82, 0x01, 0x10, 0xAC}, {0x83, 0xF3, 0x00, 0x00, 0x4F}};
    std::vector<Bytes> firstOfEach;
    // No replies are scripted, so the two reading requests are sent again and again. Comparing
    // with the last frame kept folds those repeats into one entry for each request.
    for (const auto& transfer : scripted->transfers) {
        if (!transfer.isWrite) continue;
        EXPECT_EQ(transfer.chip, 0x37);
        EXPECT_EQ(transfer.address, 0x51);
        if (firstOfEach.empty() || firstOfEach.back() != transfer.bytes)
            firstOfEach.push_back(transfer.bytes);
    }
    ASSERT_EQ(firstOfEach.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(firstOfEach[i], expected[i]);
}

TEST_F(FramebufferLayer, VcpSetAndGetAgainstTheSimulatedMonitor) {
    // The two calls report success differently: the set returns 0 and the get returns 1.
    EXPECT_EQ(SetVCPCommandImpl(1, 0x12, 33), 0u);
    std::uint16_t current = 0, maximum = 0;
    EXPECT_EQ(GetVCPCommandImpl(1, 0x12, &current, &maximum), 1u);
    EXPECT_EQ(current, 33);
    EXPECT_EQ(maximum, 100);
    EXPECT_EQ(clock.sleptTotal(), 20ms) << "only the write's hold; the reply delay of 1 ns rounds to nothing";

    FramebufferDDCfunc func;
    EXPECT_TRUE(func.SetVCPFeature(1, 0x10, 80));
    EXPECT_TRUE(func.GetVCPFeature(1, 0x10, current, maximum));
    EXPECT_EQ(current, 80);
    EXPECT_EQ(func.GetCapabilities(1), monitor->capabilities());
    EXPECT_EQ(func.GetModelNameAndSerialNumber(1),
              (std::pair<std::string, std::string>{"NK27QG", "NK27QG0012345"}));
    EXPECT_EQ(func.GetEDID(1), monitor->edid());
}

TEST_F(FramebufferLayer, GetGivesUpAfterThirtyAttemptsAndRejectsAnotherCodesReply) {
    monitor->setSilent(true);
    std::uint16_t current = 7, maximum = 7;
    EXPECT_EQ(GetVCPCommandImpl(1, 0x10, &current, &maximum), 0u);
    // The outputs are overwritten with 0 on failure, so the caller's former 7 doesn't survive.
    EXPECT_EQ(current, 0);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(monitor->statistics().writes, 30);
    // The pauses lie between the attempts, with none after the last: 30 attempts make 29 pauses,
    // or 1450 ms.
    EXPECT_EQ(clock.sleptTotal(), 29 * 50ms);

    // The stricter check: the echoed code must be the one asked for.
    scripted->replies.assign(30, vcpReply(0x12, 1, 2));
    // Thirty replies for code 0x12 use up all the attempts, so the request for 0x10 fails although
    // each reply is well formed.
    EXPECT_EQ(GetVCPCommandImpl(2, 0x10, &current, &maximum), 0u);
    // The first reply is discarded for its code, and the next attempt gets the matching one.
    scripted->replies = {vcpReply(0x12, 1, 2), vcpReply(0x10, 5, 9)};
    EXPECT_EQ(GetVCPCommandImpl(2, 0x10, &current, &maximum), 1u);
    EXPECT_EQ(current, 5);

    // Result code 0x01, a code the monitor does not support: a failure at once, not 0 and 0 read.
    scripted->replies = {vcpReply(0x10, 0, 0, 0x01), vcpReply(0x10, 5, 9)};
    EXPECT_EQ(GetVCPCommandImpl(2, 0x10, &current, &maximum), 0u);
    // The good second reply is still in the queue, which shows that the failure ended the request
    // after one attempt.
    EXPECT_EQ(scripted->replies.size(), 1u) << "not tried again";
}

TEST_F(FramebufferLayer, AWriteOnlyRequestHoldsTheSemaphoreTwentyMillisecondsLonger) {
    HoldCheckingClock holdClock(1);
    auto environment = setFramebufferI2CEnvironment(
        {[this](std::uint32_t) -> std::shared_ptr<I2CChannel> { return monitor; }, &holdClock});
    // The set has no reply to wait for, so its pause is the hold. The probe must find the
    // semaphore taken during it, which keeps another request from reaching the monitor too early.
    EXPECT_EQ(SetVCPCommandImpl(1, 0x10, 1), 0u);
    std::uint16_t current = 0, maximum = 0;
    EXPECT_EQ(GetVCPCommandImpl(1, 0x10, &current, &maximum), 1u);
    ASSERT_EQ(holdClock.pauses.size(), 1u) << "no hold after a request with a reply";
    EXPECT_EQ(holdClock.pauses[0].first, 20ms);
    EXPECT_TRUE(holdClock.pauses[0].second);
    // The installed environment points to holdClock, a local variable, so the fixture's
    // environment must be back before this test returns.
    setFramebufferI2CEnvironment(std::move(environment));
}

TEST_F(FramebufferLayer, ReplyDelayGrowsOnAMDBuses) {
    scripted->channelPath = "/sys/devices/pci0000:00/0000:00:03.1/0000:0a:00.0/i2c-4/AMDGPU DM i2c hw bus 3";
    EXPECT_EQ(DDCDelay(1), 1u) << "the default base";
    auto environment = layerEnvironment();
    environment.delayBase = 5;
    // The environment returned here is the fixture's own and can be dropped; the member previous
    // still holds the one that TearDown restores.
    setFramebufferI2CEnvironment(environment);
    EXPECT_EQ(DDCDelay(1), 5u);
    // The delay is in nanoseconds: the base of 5 plus 30,000,000 for a channel whose path names an
    // AMD device. Framebuffer 1 has another channel and keeps the bare base.
    EXPECT_EQ(DDCDelay(2), 30'000'005u);
    scripted->channelPath = "/sys/devices/platform/amdgpu-dp";
    EXPECT_EQ(DDCDelay(2), 30'000'005u) << "compared ignoring case";
    EXPECT_EQ(DDCDelay(99), 5u);

    // The delay is waited between the request and its reply.
    scripted->replies = {vcpReply(0x10, 1, 2)};
    std::uint16_t current = 0, maximum = 0;
    EXPECT_EQ(GetVCPCommandImpl(2, 0x10, &current, &maximum), 1u);
    // The clock counts whole microseconds, so the 5 ns of the base are lost and exactly 30 ms
    // remain.
    EXPECT_EQ(clock.sleptTotal(), 30ms);
}

TEST_F(FramebufferLayer, EdidIsOneOffsetReadAndMustSumToZero) {
    std::uint8_t edid[128] = {};
    EXPECT_TRUE(EDIDRowData(1, edid));
    EXPECT_EQ(Bytes(edid, edid + 128), monitor->edid());
    // Without an output buffer, EDIDTest just reports whether the block can be read and its
    // checksum holds.
    EXPECT_TRUE(EDIDTest(1, nullptr));

    auto broken = monitor->edid();
    broken[20] += 1;  // the bytes now sum to 1 modulo 256
    monitor->setEdid(broken);
    EXPECT_FALSE(EDIDRowData(1, edid));
    EXPECT_EQ(GetEDIDImpl(1, edid), 0xFFFFFFFFu);

    scripted->replies = {broken};
    EXPECT_FALSE(EDIDTest(2, nullptr));
    // The single transfer is a read from chip 0x50 at offset 0. No write comes before it to set
    // the offset, and a bad checksum doesn't cause a second read.
    ASSERT_EQ(scripted->transfers.size(), 1u);
    EXPECT_FALSE(scripted->transfers[0].isWrite);
    EXPECT_EQ(scripted->transfers[0].chip, 0x50);
    EXPECT_EQ(scripted->transfers[0].address, 0x00);
}

TEST_F(FramebufferLayer, CapabilityChunkWithAWrongOffsetIsAskedAgainThirtyTimes) {
    char text[4000] = "";
    std::uint16_t length = 0;
    // With 29 wrong offsets the thirtieth and last attempt succeeds; one more wrong offset, as
    // further down, uses up the limit and fails the request.
    monitor->echoWrongCapabilityOffset(29);
    EXPECT_TRUE(DDCCapabilitiesRequest(1, text, sizeof text, &length));
    EXPECT_EQ(std::string(text), monitor->capabilities());
    EXPECT_EQ(length, monitor->capabilities().size());

    text[0] = '\0';
    monitor->echoWrongCapabilityOffset(30);
    EXPECT_FALSE(DDCCapabilitiesRequest(1, text, sizeof text, &length));
    EXPECT_EQ(GetCapabilitiesRequestImpl(99, text, sizeof text, &length), 0xFFFFFFFFu) << "no channel";
}

TEST_F(FramebufferLayer, CopiesAreBoundedByTheCallersCapacity) {
    char text[12];
    std::memset(text, 'X', sizeof text);
    text[0] = '\0';
    std::uint16_t length = 0;
    // A capacity of 10 leaves room for 9 characters and the terminator. Index 10 must keep its X,
    // since a write there would be past the stated capacity.
    EXPECT_FALSE(DDCCapabilitiesRequest(1, text, 10, &length))
        << "a string that did not fit is not a success";
    EXPECT_EQ(std::string(text), monitor->capabilities().substr(0, 9));
    EXPECT_EQ(text[10], 'X');

    char name[4] = "", serial[6] = "";
    name[3] = serial[5] = '\0';
    // Unlike the capability string, a shortened name or serial number still counts as success.
    // Capacities 4 and 6 leave 3 and 5 characters.
    EXPECT_EQ(GetModelNameAndSNImpl(1, name, 4, serial, 6), 0u);
    EXPECT_EQ(std::string(name), "NK2");
    EXPECT_EQ(std::string(serial), "NK27Q");

    // An EDID text descriptor has 13 bytes and no terminating null; a line feed ends a shorter
    // text and spaces fill the rest. The output buffer of 14 therefore holds the longest text with
    // its terminator.
    const std::uint8_t descriptor[13] = {'K', 'R', '3', '2', 'U', '\n', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    char out[14];
    EXPECT_STREQ(EDIDString(descriptor, out, sizeof out), "KR32U");
    EXPECT_STREQ(EDIDString(descriptor, out, 3), "KR");
}

TEST_F(FramebufferLayer, RegistryHalfGivesNone) {
    EXPECT_EQ(IOFramebufferPortFromCGDisplayID(1, nullptr), 0u);
    EXPECT_EQ(getDisplayDeviceLocation(1), nullptr);
    std::uint32_t screens[4] = {};
    EXPECT_EQ(GetExternalDisplayIDs(screens, 4), 0u);
    const std::uint32_t known[] = {69733382};
    EXPECT_EQ(GetFramebuffer(0, known, 1), 0u);
    EXPECT_EQ(GetFramebuffer(2, known, 1), 0u);
    EXPECT_EQ(GetFramebuffer(1, known, 1), 0xFFFFFFFFu);
    FramebufferEntry entries[2];
    // The count starts at 9 so that the expected 0 must have been written by the call.
    std::uint8_t count = 9;
    InitAllMonitorFramebufferImpl(entries, 2, &count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(FramebufferDDCfunc().GetAllMonitorService().empty());
    EXPECT_EQ(SupportedTransactionType(), 2);
}

TEST_F(FramebufferLayer, OneSemaphorePerFramebufferForAnyNumberOfThem) {
    EXPECT_NE(I2CRequestQueue(0), nullptr);
    EXPECT_EQ(I2CRequestQueue(0), I2CRequestQueue(0));
    std::vector<I2CRequestSemaphore*> seen;
    for (std::uint32_t framebuffer = 1000; framebuffer < 1060; ++framebuffer)
        seen.push_back(I2CRequestQueue(framebuffer));
    // std::unique compares neighbours only, so the pointers have to be sorted first. It returns
    // the end of the range when no two of the 60 are equal.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST_F(FramebufferLayer, RefusesCodesAndValuesOutOfRangeWithoutTouchingTheMonitor) {
    FramebufferDDCfunc func;
    std::uint16_t current = 0, maximum = 0;
    EXPECT_FALSE(func.SetVCPFeature(1, 256, 1));
    // Cut down to 16 bits, 65536 would become 0 and set the feature to its lowest value.
    EXPECT_FALSE(func.SetVCPFeature(1, 0x10, 65536));
    EXPECT_FALSE(func.GetVCPFeature(1, -1, current, maximum));
    EXPECT_EQ(monitor->statistics().writes, 0);
}

TEST_F(FramebufferLayer, TwoThreadsOnOneFramebufferNeverMixTheirFrames) {
    std::atomic<int> mismatches{0};
    auto hammer = [&](std::uint8_t code) {
        // Each thread writes and reads a code of its own, so the value read back must be the one
        // it just wrote, even when the other thread's requests fall in between. The remainder
        // keeps the values between 0 and 99.
        for (std::uint16_t value = 1; value <= 200; ++value) {
            std::uint16_t current = 0, maximum = 0;
            if (SetVCPCommandImpl(1, code, value % 100) != 0 ||
                GetVCPCommandImpl(1, code, &current, &maximum) != 1 || current != value % 100) {
                ++mismatches;
            }
        }
    };
    std::thread red(hammer, 0x16);
    std::thread green(hammer, 0x18);
    red.join();
    green.join();
    // The counter is read after both threads have been joined, so no increment can be missed.
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_TRUE(monitor->integrityViolations().empty());
}

TEST(FramebufferI2CBus, ForwardsToTheLayerAndTheChannelBusToTheChannel) {
    ScriptedChannel channel;
    lumora::sdk::ARM64I2CBus bus;
    const std::uint8_t frame[] = {0x82, 0x01, 0x10, 0xAC};
    EXPECT_TRUE(bus.I2CWrite(&channel, 0x37, 0x51, frame, sizeof frame));
    EXPECT_EQ(channel.transfers[0].address, 0x51);
    channel.replies = {vcpReply(0x10, 1, 2)};
    // A VCP reply takes 11 bytes, from the source address to the checksum.
    std::uint8_t reply[11];
    EXPECT_TRUE(bus.I2CRead(&channel, 0x37, frame, sizeof frame, 0x00, reply, sizeof reply));
    // A null channel is reported as a failed write and is not dereferenced.
    EXPECT_FALSE(bus.I2CWrite(nullptr, 0x37, 0x51, frame, sizeof frame));

    auto scripted = std::make_shared<ScriptedChannel>();
    ManualClock clock;
    auto previous = setFramebufferI2CEnvironment(
        {[&](std::uint32_t) -> std::shared_ptr<I2CChannel> { return scripted; }, &clock});
    lumora::sdk::FramebufferI2CBus framebufferBus;
    // This bus takes the address in its shifted form, 0x6E, and expects the host sub-address 0x51
    // as the first data byte. That byte is split off before the transfer, so the channel records
    // the remaining six.
    const std::uint8_t set[] = {0x51, 0x84, 0x03, 0x10, 0x00, 0x32, 0x9A};
    EXPECT_TRUE(framebufferBus.I2CWrite(3, 0x6E, 0, set, sizeof set));
    ASSERT_EQ(scripted->transfers.size(), 1u);
    EXPECT_EQ(scripted->transfers[0].bytes, (Bytes{0x84, 0x03, 0x10, 0x00, 0x32, 0x9A}));
    // The lambda refers to local variables of this test, so the former environment must be
    // restored before they go out of scope.
    setFramebufferI2CEnvironment(std::move(previous));
}
