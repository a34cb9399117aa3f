#pragma once

#include <cstdint>
#include <memory>

#include "lumora/platform/sim/simulated_hid_service.h"

namespace lumora::app {

// The product id of the maker's dial accessory.
inline constexpr std::int64_t kSimulatedDialProductId = 0x1CE0;

// A HID simulation holding the maker's dial accessory (the given USB vendor id, product 0x1CE0): it
// reports its USB sideband as open for the computer, so the calibration plug-in takes it as connected,
// and switches its control interface when asked, as the real one does. Arrivals and reports go
// through `queue`.
std::shared_ptr<platform::SimulatedHIDService> makeSimulatedDialService(
    std::uint16_t vendorId, std::shared_ptr<platform::DispatchQueue> queue);

// The application's simulated mode: the SDK's shared HID manager is built over such a simulation, with
// the product settings' vendor id, on the main queue. False when the manager already exists.
bool useSimulatedDial();

}  // namespace lumora::app
