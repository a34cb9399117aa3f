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

// A monitor on a serial queue of its own and the dial's HID simulation, with the host's dispatch of the
// dial's events to the coordinator.
struct SimulatedDesk {
    std::shared_ptr<platform::ManualQueue> main = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::SerialQueue> monitorQueue =
        std::make_shared<platform::SerialQueue>("chromaset-test-monitor");
    std::shared_ptr<platform::SimulatedHIDService> hidService =
        std::make_shared<platform::SimulatedHIDService>(main);
    sdk::HIDManager hidManager{hidService};
    std::shared_ptr<sdk::HIDManagerAPI> hidAPI = std::make_shared<sdk::HIDManagerAPI>(hidManager);
    std::shared_ptr<platform::SimulatedMonitor> simulated;
    std::shared_ptr<WatchedMonitor> watched;
    platform::ManualClock clock;
    std::shared_ptr<lumora::testing::RecordingLogger> logger =
        std::make_shared<lumora::testing::RecordingLogger>();
    std::shared_ptr<lumora::testing::NullMainAppService> host =
        std::make_shared<lumora::testing::NullMainAppService>();
    std::shared_ptr<ChromasetController> controller;

    SimulatedDesk() {
        platform::SimulatedMonitorDefinition definition;
        definition.name = "JN27Q";
        definition.vcp = {{0xEB, {0, 11}}, {0x0F, {0, 0xFFFF}}};
        simulated = std::make_shared<platform::SimulatedMonitor>(definition);
        watched = std::make_shared<WatchedMonitor>(simulated);
        ChromasetServices services;
        services.mainQueue = main;
        services.monitorQueue = monitorQueue;
        services.hidAPI = hidAPI;
        services.vcpAPI = std::make_shared<sdk::VCPAPI>(clock);
        services.settings = {0x2ECF, {}, "/nonexistent"};
        controller = ChromasetController::create(nullptr, host, logger, services);
        controller->setDevice(std::make_shared<sdk::LumoraDevice>(
            "JN27Q", "SN1", "JN27Q", std::make_shared<sdk::ChannelCell>(watched)));
        // Weakly: the manager reports its dials' removal when it ends, after the coordinator.
        std::weak_ptr<ChromasetController> weak = controller;
        hidAPI->registerHIDDeviceChangedCallback(
            [weak](sdk::HIDDeviceEvent type, const std::string&, const sdk::LumoraHIDDevicePtr& device) {
                if (const auto coordinator = weak.lock(); coordinator && type == sdk::HIDDeviceEvent::add) {
                    coordinator->handleHIDDeviceAdded(device);
                } else if (coordinator) {
                    coordinator->handleHIDDeviceRemoved(device);
                }
            });
        hidAPI->registerHIDDeviceInputReceivedCallback([weak](const std::string&,
                                                              const sdk::LumoraHIDDevicePtr&,
                                                              const std::vector<std::uint8_t>& data) {
            if (const auto coordinator = weak.lock()) {
                coordinator->handleHIDInputReport(data);
            }
        });
        hidAPI->registerDevice("ChromasetPlugin", 0x2ECF, kDialProductId, true);
        main->runUntilIdle();
    }
    // Plugs in a dial whose sideband is open already.
    std::shared_ptr<platform::SimulatedHIDDevice> attachDial(std::uint32_t location) {
        platform::HIDDeviceInfo info;
        info.locationId = location;
        info.vendorId = 0x2ECF;
        info.productId = kDialProductId;
        info.product = "CD05";
        info.path = "sim/CD05-" + std::to_string(location);
        const auto dial = hidService->attach(info);
        dial->answerFeatureReport(0x0A, {0x0A, 0x00, 0x00, 0x00, 0x00});
        main->runUntilIdle();
        return dial;
    }
    // A key press and its release on `dial`, run through to the monitor.
    void press(const std::shared_ptr<platform::SimulatedHIDDevice>& dial, std::uint8_t key) {
        dial->sendInputReport({0x00, 0x00, 0x00, 0x00, key});
        main->runUntilIdle();
        dial->sendInputReport({0x00, 0x00, 0x00, 0x00, 0x00});
        main->runUntilIdle();
        monitorQueue->drain();
    }
};

TEST(DialSimulation, AttachedDialIsSetUpAndItsInputKeyReachesTheMonitorOffTheMainThread) {
    SimulatedDesk desk;
    const auto dial = desk.attachDial(3);
    ASSERT_TRUE(desk.controller->isDeviceConnected.get());
    const auto sent = dial->sentReports();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().bytes, (std::vector<std::uint8_t>{0x0A, 0xC1, 0x04, 0x00, 0x00}));

    desk.press(dial, 0x02);  // the input key
    EXPECT_EQ(desk.simulated->vcp(0xEB)->current, 8);
    const auto writers = desk.watched->writers();
    ASSERT_FALSE(writers.empty());
    for (const auto& writer : writers) {
        EXPECT_NE(writer, std::this_thread::get_id()) << "no monitor write on the main thread";
    }
    EXPECT_TRUE(desk.simulated->integrityViolations().empty());
}

// Two dials plugged in: unplugging one leaves the other driving the monitor, with its reports going to
// the dial still there; the features go with the last dial.
TEST(DialSimulation, TheFeaturesStayWhileADialIsLeft) {
    SimulatedDesk desk;
    const auto first = desk.attachDial(3);
    const auto second = desk.attachDial(4);
    ASSERT_TRUE(desk.controller->isDeviceConnected.get());
    desk.hidService->detach(second);
    desk.main->runUntilIdle();
    EXPECT_TRUE(desk.controller->isDeviceConnected.get()) << "the first dial is still there";
    const std::size_t before = first->sentReports().size();
    EXPECT_TRUE(desk.controller->hidManager()->configureUSBSideband());
    EXPECT_GT(first->sentReports().size(), before) << "the accessory's reports go to the dial still there";
    desk.press(first, 0x02);  // the input key
    EXPECT_EQ(desk.simulated->vcp(0xEB)->current, 8);

    desk.hidService->detach(first);
    desk.main->runUntilIdle();
    EXPECT_FALSE(desk.controller->isDeviceConnected.get());
}

}  // namespace
}  // namespace lumora::calibration
