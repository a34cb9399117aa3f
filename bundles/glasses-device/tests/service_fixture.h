/*
 * Test support that runs a VeyraDevice without real hardware. The fixture hands the service a
 * simulated backend, a manual clock and a recording writer, then plays the monitor by posting
 * connect and disconnect notifications itself. Removals reported by the service return through a
 * plain function callback and are collected under a mutex for the test to read.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "lumora/glassesdevice/veyra_device.h"
#include "lumora/platform/sim/simulated_hid_service.h"
#include "recording_writer.h"

namespace lumora::glassesdevice::testing {

// A HID backend over a simulated service that the test reaches through `service`.
class SimulatedBackend final : public HIDBackend {
public:
    // Each call makes a new service and attaches the devices in pluggedIn to it, so set pluggedIn
    // before the open. The `service` member follows the latest one.
    std::shared_ptr<platform::HIDService> open(std::shared_ptr<platform::DispatchQueue> queue) override {
        std::lock_guard lock(mutex);
        ++opens;
        service = std::make_shared<platform::SimulatedHIDService>(std::move(queue));
        for (const auto& info : pluggedIn) service->attach(info);
        return service;
    }
    // Public so that a test can hold it while reading the fields that open() changes.
    std::mutex mutex;
    std::shared_ptr<platform::SimulatedHIDService> service;
    std::vector<platform::HIDDeviceInfo> pluggedIn;
    int opens = 0;
};

inline platform::HIDDeviceInfo glassesInfo(std::uint32_t location) {
    platform::HIDDeviceInfo info;
    info.vendorId = glassesVendorId();
    info.productId = kGlassesProductId;
    info.locationId = location;
    info.maxInputReportSize = 64;
    info.product = "K7";
    info.path = "sim-" + std::to_string(location);
    return info;
}

// A service with a manual clock, a recording writer and a simulated backend; attach() and remove()
// post the monitor's notifications on the test's thread.
class ServiceFixture : public ::testing::Test {
protected:
    // Relies on the declaration order: clock, writer and backend come before owned_. Were backend
    // declared later, its nullptr initialiser would overwrite the pointer makeBackend() stores.
    // The service reference needs owned_ to be built first.
    ServiceFixture() : owned_(std::make_unique<VeyraDevice>(makeBackend(), writer, clock)), service(*owned_) {
        // Set before the callback is registered, because recordRemoval dereferences it.
        removed_ = this;
        service.SetDeviceDisconnectedCallback(&recordRemoval);
    }
    ~ServiceFixture() override {
        // The service goes first; clearing removed_ earlier would leave a removal during teardown
        // with a null pointer.
        owned_.reset();
        removed_ = nullptr;
    }

    void attach(std::uint32_t location) {
        const auto device = std::make_shared<platform::SimulatedHIDDevice>(glassesInfo(location), nullptr);
        devices.push_back(device);
        service.notificationCenter().post(notifications::HIDDeviceConnected,
                                          UserInfo{{"device", HIDDevice::from(device)}});
    }
    void remove(std::int32_t id) {
        // Only the id is filled in. The simulated device itself stays in `devices`.
        HIDDevice record;
        record.id = id;
        service.notificationCenter().post(notifications::HIDDeviceDisconnected,
                                          UserInfo{{"id", id}, {"device", record}});
    }
    std::vector<std::int32_t> removedIds() {
        std::lock_guard lock(mutex_);
        return removals_;
    }

    platform::ManualClock clock;
    RecordingWriter writer;
    SimulatedBackend* backend = nullptr;

private:
    std::unique_ptr<HIDBackend> makeBackend() {
        auto made = std::make_unique<SimulatedBackend>();
        // Keeps a non-owning pointer for the tests; ownership goes to the service with the return
        // value.
        backend = made.get();
        return made;
    }
    std::unique_ptr<VeyraDevice> owned_;

protected:
    VeyraDevice& service;
    std::vector<std::shared_ptr<platform::SimulatedHIDDevice>> devices;

private:
    static void recordRemoval(std::int32_t id) {
        std::lock_guard lock(removed_->mutex_);
        removed_->removals_.push_back(id);
    }
    // The callback is a bare function pointer without a context argument, so the fixture is
    // reached through this static. It refers to the fixture constructed last.
    static inline ServiceFixture* removed_ = nullptr;
    std::mutex mutex_;
    std::vector<std::int32_t> removals_;
};

}  // namespace lumora::glassesdevice::testing
