// The real Linux backends on the emulated devices of tests/emulated/machines/desk.json: two monitors
// of the maker (buses 5 and 6), one of another maker (bus 7, no connector_id) and a HID dial on
// hidraw3. Run under emulated-machine, which loads the emulation into this process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "emulated_machine.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/edid_facts.h"
#include "lumora/platform/hid_service.h"
#include "lumora/platform/linux/drm_display_registry.h"
#include "lumora/platform/linux/linux_i2c.h"
#include "lumora/platform/sim/manual_queue.h"

using namespace lumora::platform;

namespace {

std::filesystem::path emulatedRoot() {
    const char* root = std::getenv("LUMORA_EMULATED_SYSFS");
    return root ? root : "";
}

emulated::EmulatedMachine machine() {
    std::string error;
    auto loaded = emulated::EmulatedMachine::fromFile(std::getenv("LUMORA_EMULATED_DEVICES"), &error);
    EXPECT_TRUE(loaded) << error;
    return loaded.value_or(emulated::EmulatedMachine{});
}

// The emulation replaces a bus's state file whole, so a read sees one complete state; an empty object
// when there is none, so a missing value fails the comparison instead of the test program.
nlohmann::json busState(int bus) {
    std::ifstream file(emulated::busStateFile(emulatedRoot(), bus));
    auto state = nlohmann::json::parse(file, nullptr, false);
    return state.is_object() ? state : nlohmann::json::object();
}

class EmulatedDevices : public ::testing::Test {
protected:
    void SetUp() override {
        if (emulatedRoot().empty()) GTEST_SKIP() << "not running under emulated-machine";
    }
};

// A DDC/CI request frame from the host: 0x51 (sent as the data address), 0x80|length, message, checksum.
std::vector<std::uint8_t> requestFrame(const std::vector<std::uint8_t>& message) {
    std::vector<std::uint8_t> frame(message.size() + 2);
    frame[0] = static_cast<std::uint8_t>(0x80 | message.size());
    std::copy(message.begin(), message.end(), frame.begin() + 1);
    std::uint8_t sum = 0x6E ^ 0x51;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) sum ^= frame[i];
    frame.back() = sum;
    return frame;
}

std::optional<SimulatedVcpValue> readVcp(I2CChannel& channel, std::uint8_t code) {
    auto lock = channel.lockExchange();
    if (!channel.write(kDDCCIChipAddress, 0x51, requestFrame({0x01, code}))) return std::nullopt;
    std::uint8_t reply[11] = {};
    if (!channel.read(kDDCCIChipAddress, 0, reply)) return std::nullopt;
    if (reply[0] != 0x6E || reply[2] != 0x02 || reply[3] != 0x00 || reply[4] != code) return std::nullopt;
    return SimulatedVcpValue{static_cast<std::uint16_t>(reply[8] << 8 | reply[9]),
                             static_cast<std::uint16_t>(reply[6] << 8 | reply[7])};
}

// Runs the main queue (the stand-in ManualQueue of a test process) until `done` or ten seconds.
template <typename Done>
bool drainUntil(Done done) {
    auto queue = std::dynamic_pointer_cast<ManualQueue>(mainQueuePtr());
    if (!queue) return false;
    // A deadline, not a count of turns: a loaded machine may take far longer than ten seconds of turns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        queue->runUntilIdle();
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

template <typename F>
F control(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

TEST_F(EmulatedDevices, TheDrmRegistryFindsTheConnectorsTheirEdidsAndTheirBuses) {
    const auto emulated = machine();
    auto registry = displayRegistry();
    const auto online = registry->onlineDisplays();
    ASSERT_EQ(online.size(), 3u);
    EXPECT_EQ(online[0].displayId, 71u) << "the connector_id of card0-DP-1";
    EXPECT_EQ(online[1].displayId, 72u);
    EXPECT_EQ(online[2].displayId, DrmDisplayRegistry::displayNumberOf("card0-HDMI-A-1"))
        << "no connector_id: the number derived from the connector's name";
    for (std::size_t i = 0; i < online.size(); ++i) {
        const auto facts = parseEdidFacts(emulated.monitors[i].definition.edid);
        ASSERT_TRUE(facts);
        EXPECT_EQ(online[i].vendorNumber, facts->vendorId) << i;
        EXPECT_EQ(online[i].listingName, emulated.monitors[i].definition.name) << i;
        EXPECT_FALSE(online[i].builtIn);
    }
    EXPECT_EQ(online[0].bounds.width, 3840);
    EXPECT_EQ(online[1].bounds.x, 3840) << "side by side in connector order";

    const auto records = registry->registryRecords();
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_NE(records[i].service, nullptr) << "each connector's own ddc link names its bus";
        const std::string bus = "i2c-" + std::to_string(emulated.monitors[i].bus);
        EXPECT_EQ(records[i].service->path(), "/sys/devices/pci0000:00/0000:00:02.0/" + bus +
                                                  "/emulated DDC bus " +
                                                  std::to_string(emulated.monitors[i].bus));
        std::uint8_t edid[128] = {};
        ASSERT_TRUE(records[i].service->read(kEDIDChipAddress, 0, edid));
        EXPECT_TRUE(
            std::equal(std::begin(edid), std::end(edid), emulated.monitors[i].definition.edid.begin()))
            << "the EDID read at 0x50 is the one sysfs shows";
    }
}

TEST_F(EmulatedDevices, TheI2CChannelReadsAndWritesVcpValuesOfTheMonitorOnItsBus) {
    EXPECT_EQ(listI2CBuses(), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(LinuxI2CChannel::open(8), nullptr) << "no such bus";
    auto channel = LinuxI2CChannel::open(6);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(LinuxI2CChannel::open(6), channel) << "one channel per bus while it is alive";

    const auto before = readVcp(*channel, 0x10);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->maximum, 100);
    const std::uint16_t wanted = before->current == 33 ? 34 : 33;
    {
        auto lock = channel->lockExchange();
        ASSERT_TRUE(channel->write(kDDCCIChipAddress, 0x51,
                                   requestFrame({0x03, 0x10, 0x00, static_cast<std::uint8_t>(wanted)})));
    }
    EXPECT_EQ(readVcp(*channel, 0x10), (SimulatedVcpValue{wanted, 100}));
    EXPECT_EQ(busState(6)["vcp"]["10"]["current"], wanted) << "the value other processes see";

    // A frame with a wrong checksum gets no reply: the read is not acknowledged.
    auto frame = requestFrame({0x01, 0x12});
    frame.back() ^= 0x01;
    auto lock = channel->lockExchange();
    ASSERT_TRUE(channel->write(kDDCCIChipAddress, 0x51, frame));
    std::uint8_t reply[11] = {};
    EXPECT_FALSE(channel->read(kDDCCIChipAddress, 0, reply));
    // The EDID memory continues where the offset byte pointed.
    std::uint8_t tail[8] = {};
    ASSERT_TRUE(channel->read(kEDIDChipAddress, 120, tail));
    EXPECT_TRUE(
        std::equal(std::begin(tail), std::end(tail), machine().monitors[1].definition.edid.begin() + 120));
}

TEST_F(EmulatedDevices, TheHidrawBackendAttachesReadsWritesAndSeesTheRemoval) {
    const auto input = control<int (*)(int, const unsigned char*, size_t)>("lumora_emulated_hidraw_input");
    const auto sent =
        control<long (*)(int, size_t, int*, unsigned char*, size_t)>("lumora_emulated_hidraw_sent");
    const auto unplug = control<int (*)(int)>("lumora_emulated_hidraw_unplug");
    const auto plug = control<int (*)(int)>("lumora_emulated_hidraw_plug");
    ASSERT_TRUE(input && sent && unplug && plug);

    auto service = makeHidrawService();
    std::vector<HIDDevicePtr> matched;
    std::vector<HIDDevicePtr> removed;
    service->setDeviceMatchedHandler([&](HIDDevicePtr device) { matched.push_back(device); });
    service->setDeviceRemovedHandler([&](HIDDevicePtr device) { removed.push_back(device); });
    ASSERT_TRUE(service->open());
    service->setMatching({{0x2E8A, 0x1041}});
    ASSERT_TRUE(drainUntil([&] { return !matched.empty(); })) << "the emulated dial is enumerated";
    const auto device = matched.front();
    EXPECT_EQ(device->info().path, "/dev/hidraw3");
    EXPECT_EQ(device->info().vendorId, 0x2E8A);
    EXPECT_EQ(device->info().productId, 0x1041);
    EXPECT_EQ(device->info().product, "Emulated Dial") << "the USB device's product text";
    EXPECT_TRUE(device->info().locationId);
    EXPECT_EQ(service->devices().size(), 1u);

    std::vector<std::vector<std::uint8_t>> reports;
    // The handler before the open: the node's scripted report is there at once, and the reader thread
    // drops what arrives while no handler is set.
    device->setInputReportHandler(4, [&](std::vector<std::uint8_t> report) { reports.push_back(report); });
    ASSERT_TRUE(device->open());
    const unsigned char turn[] = {0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    bool turned = false;  // sent once, however often the wait asks
    ASSERT_TRUE(drainUntil([&] { return turned = turned || input(3, turn, sizeof turn) == 1; }));
    ASSERT_TRUE(drainUntil([&] { return reports.size() >= 2; }));
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<std::uint8_t>{0x01, 0x0A, 0x00, 0x00}))
        << "the scripted report, cut to 4";
    EXPECT_EQ(reports[1], (std::vector<std::uint8_t>{0x01, 0xFF, 0x00, 0x00}));

    ASSERT_TRUE(device->setReport(HIDReportType::output, {0x02, 0x01, 0x02, 0x03}));
    ASSERT_TRUE(device->setReport(HIDReportType::feature, {0x05, 0x09}));
    int type = 0;
    unsigned char bytes[16] = {};
    ASSERT_EQ(sent(3, 0, &type, bytes, sizeof bytes), 4);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[3], 0x03);
    ASSERT_EQ(sent(3, 1, &type, bytes, sizeof bytes), 2);
    EXPECT_EQ(type, 2);

    std::uint8_t feature[8] = {};
    EXPECT_EQ(device->getReport(HIDReportType::feature, 5, feature), 8u);
    EXPECT_EQ(feature[0], 0x05);
    EXPECT_EQ(feature[7], 0x77);
    EXPECT_EQ(device->getReport(HIDReportType::feature, 9, feature), std::nullopt) << "no such report";

    ASSERT_EQ(unplug(3), 1);
    ASSERT_TRUE(drainUntil([&] { return !removed.empty(); })) << "the removal is reported";
    EXPECT_EQ(removed.front(), device);
    EXPECT_TRUE(service->devices().empty());
    EXPECT_FALSE(device->setReport(HIDReportType::output, {0x02, 0x01}));
    device->close();

    ASSERT_EQ(plug(3), 1);
    ASSERT_TRUE(drainUntil([&] { return matched.size() >= 2; })) << "plugged in again";
    service->close();
}

// Unplugged and plugged back before the next listing, where no udev events come: the reader's hang-up
// reports the removal at once, and the node back under the same name is a new device whose reports
// arrive.
TEST_F(EmulatedDevices, AHidrawNodePluggedBackAtOnceIsRemovedAndFoundAgain) {
    const auto input = control<int (*)(int, const unsigned char*, size_t)>("lumora_emulated_hidraw_input");
    const auto unplug = control<int (*)(int)>("lumora_emulated_hidraw_unplug");
    const auto plug = control<int (*)(int)>("lumora_emulated_hidraw_plug");
    ASSERT_TRUE(input && unplug && plug);
    auto service = makeHidrawService();
    std::vector<HIDDevicePtr> matched;
    std::vector<HIDDevicePtr> removed;
    service->setDeviceMatchedHandler([&](HIDDevicePtr device) { matched.push_back(device); });
    service->setDeviceRemovedHandler([&](HIDDevicePtr device) { removed.push_back(device); });
    ASSERT_TRUE(service->open());
    service->setMatching({{0x2E8A, 0x1041}});
    ASSERT_TRUE(drainUntil([&] { return !matched.empty(); }));
    const auto first = matched.front();
    ASSERT_TRUE(first->open());

    ASSERT_EQ(unplug(3), 1);
    ASSERT_EQ(plug(3), 1);
    ASSERT_TRUE(drainUntil([&] { return !removed.empty() && matched.size() >= 2; }))
        << "removed and found again";
    EXPECT_EQ(removed.front(), first);
    const auto again = matched.back();
    EXPECT_NE(again, first);
    ASSERT_EQ(service->devices(), std::vector<HIDDevicePtr>{again});
    std::vector<std::vector<std::uint8_t>> reports;
    again->setInputReportHandler(8, [&](std::vector<std::uint8_t> report) { reports.push_back(report); });
    ASSERT_TRUE(again->open());
    const unsigned char turn[] = {0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    bool turned = false;
    ASSERT_TRUE(drainUntil([&] { return turned = turned || input(3, turn, sizeof turn) == 1; }));
    ASSERT_TRUE(drainUntil([&] {
        return std::find(reports.begin(), reports.end(), std::vector<std::uint8_t>(turn, turn + 8)) !=
               reports.end();
    })) << "the replugged node's reports arrive";
    first->close();
    again->close();
    service->close();
}

// A node nobody has open goes and comes back: no reader sees a hang-up and no udev daemon tells, so
// the removal and the arrival come from the nodes that leave and appear in /dev.
TEST_F(EmulatedDevices, AClosedHidrawNodeThatGoesAndComesIsSeenThroughDev) {
    const auto unplug = control<int (*)(int)>("lumora_emulated_hidraw_unplug");
    const auto plug = control<int (*)(int)>("lumora_emulated_hidraw_plug");
    ASSERT_TRUE(unplug && plug);
    auto service = makeHidrawService();
    std::vector<HIDDevicePtr> matched;
    std::vector<HIDDevicePtr> removed;
    service->setDeviceMatchedHandler([&](HIDDevicePtr device) { matched.push_back(device); });
    service->setDeviceRemovedHandler([&](HIDDevicePtr device) { removed.push_back(device); });
    ASSERT_TRUE(service->open());
    service->setMatching({{0x2E8A, 0x1041}});
    ASSERT_TRUE(drainUntil([&] { return !matched.empty(); }));
    const auto first = matched.front();

    ASSERT_EQ(unplug(3), 1);
    ASSERT_TRUE(drainUntil([&] { return !removed.empty(); })) << "the removal is reported";
    EXPECT_EQ(removed, std::vector<HIDDevicePtr>{first});
    EXPECT_TRUE(service->devices().empty());
    ASSERT_EQ(plug(3), 1);
    ASSERT_TRUE(drainUntil([&] { return matched.size() >= 2; })) << "the node back is found";
    EXPECT_NE(matched.back(), first);
    EXPECT_EQ(service->devices(), std::vector<HIDDevicePtr>{matched.back()});
    service->close();
}

}  // namespace
