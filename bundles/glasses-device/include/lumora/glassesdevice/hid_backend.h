#pragma once

#include <memory>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/hid_service.h"

namespace lumora::glassesdevice {

// Where the device service gets its HID service from at each start: the machine's hidraw devices, or
// simulated glasses. open() and close() run on the HID thread.
class HIDBackend {
public:
    virtual ~HIDBackend() = default;
    // A service that delivers on `queue`.
    virtual std::shared_ptr<platform::HIDService> open(std::shared_ptr<platform::DispatchQueue> queue) = 0;
    // The service handed out last is no longer used.
    virtual void close() {}
};

// The real devices of this machine.
class HidrawBackend final : public HIDBackend {
public:
    std::shared_ptr<platform::HIDService> open(std::shared_ptr<platform::DispatchQueue> queue) override {
        return platform::makeHidrawService(std::move(queue));
    }
};

}  // namespace lumora::glassesdevice
