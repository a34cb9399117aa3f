// The dial and the monitor together, over the HID simulation and a simulated DDC/CI monitor: the
// accessory is set up when attached, and a key becomes a VCP write made on the monitor queue's thread.
#include <gtest/gtest.h>

#include <thread>

#include "chromaset_controller.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_hid_service.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "lumora/testing/null_main_app_service.h"
#include "lumora/testing/recording_logger.h"

namespace lumora::calibration {
namespace {

// The simulated monitor, noting the threads that write to it.
class WatchedMonitor final : public platform::I2CChannel {
public:
    explicit WatchedMonitor(std::shared_ptr<platform::SimulatedMonitor> monitor)
        : monitor_(std::move(monitor)) {}
    bool write(std::uint8_t chip, std::uint8_t dataAddress, std::span<const std::uint8_t> bytes) override {
        {
            std::lock_guard lock(mutex_);
            writers_.push_back(std::this_thread::get_id());
        }
        return monitor_->write(chip, dataAddress, bytes);
    }
    bool read(std::uint8_t chip, std::uint8_t offset, std::span<std::uint8_t> buffer) override {
        return monitor_->read(chip, offset, buffer);
    }
    std::string path() const override { return monitor_->path(); }
    std::vector<std::thread::id> writers() const {
        std::lock_guard lock(mutex_);
        return writers_;
    }

private:
    std::shared_ptr<platform::SimulatedMonitor> monitor_;
    mutable std::mutex mutex_;
    std::vector<std::thread::id> writers_;
};

TEST(DialSimulation, AttachedDialIsSetUpAndItsInputKeyReachesTheMonitorOffTheMainThread) {
    auto main = std::make_shared<platform::ManualQueue>();
    auto monitorQueue = std::make_shared<platform::SerialQueue>("chromaset-test-monitor");
    auto hidService = std::make_shared<platform::SimulatedHIDService>(main);
    sdk::HIDManager hidManager(hidService);
    auto hidAPI = std::make_shared<sdk::HIDManagerAPI>(hidManager);

    platform::SimulatedMonitorDefinition definition;
    definition.name = "JN27Q";
    definition.vcp = {{0xEB, {0, 11}}, {0x0F, {0, 0xFFFF}}};
    auto simulated = std::make_shared<platform::SimulatedMonitor>(definition);
    auto watched = std::make_shared<WatchedMonitor>(simulated);
    platform::ManualClock clock;

    ChromasetServices services;
    services.mainQueue = main;
    services.monitorQueue = monitorQueue;
    services.hidAPI = hidAPI;
    services.vcpAPI = std::make_shared<sdk::VCPAPI>(clock);
    services.settings = {0x2ECF, {}, "/nonexistent"};
    auto logger = std::make_shared<lumora::testing::RecordingLogger>();
    auto host = std::make_shared<lumora::testing::NullMainAppService>();
    const auto controller = ChromasetController::create(nullptr, host, logger, services);
    controller->setDevice(std::make_shared<sdk::LumoraDevice>("JN27Q", "SN1", "JN27Q",
                                                              std::make_shared<sdk::ChannelCell>(watched)));

    // The host's dispatch of the dial's events.
    hidAPI->registerHIDDeviceChangedCallback(
        [&controller](sdk::HIDDeviceEvent type, const std::string&, const sdk::LumoraHIDDevicePtr& device) {
            if (type == sdk::HIDDeviceEvent::add) {
                controller->handleHIDDeviceAdded(device);
            }
        });
    hidAPI->registerHIDDeviceInputReceivedCallback(
        [&controller](const std::string&, const sdk::LumoraHIDDevicePtr&,
                      const std::vector<std::uint8_t>& data) { controller->handleHIDInputReport(data); });
    hidAPI->registerDevice("ChromasetPlugin", 0x2ECF, kDialProductId, true);
    main->runUntilIdle();

    platform::HIDDeviceInfo info;
    info.locationId = 3;
    info.vendorId = 0x2ECF;
    info.productId = kDialProductId;
    info.product = "CD05";
    info.path = "sim/CD05";
    const auto dial = hidService->attach(info);
    dial->answerFeatureReport(0x0A, {0x0A, 0x00, 0x00, 0x00, 0x00});
    main->runUntilIdle();
    ASSERT_TRUE(controller->isDeviceConnected.get());
    const auto sent = dial->sentReports();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().bytes, (std::vector<std::uint8_t>{0x0A, 0xC1, 0x04, 0x00, 0x00}));

    dial->sendInputReport({0x00, 0x00, 0x00, 0x00, 0x02});  // the input key
    main->runUntilIdle();
    monitorQueue->drain();
    EXPECT_EQ(simulated->vcp(0xEB)->current, 8);
    const auto writers = watched->writers();
    ASSERT_FALSE(writers.empty());
    for (const auto& writer : writers) {
        EXPECT_NE(writer, std::this_thread::get_id()) << "no monitor write on the main thread";
    }
    EXPECT_TRUE(simulated->integrityViolations().empty());
}

}  // namespace
}  // namespace lumora::calibration
