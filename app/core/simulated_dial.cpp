#include "lumora/app/simulated_dial.h"

#include "lumora/contract/hid_manager.h"
#include "lumora/contract/product_settings.h"

namespace lumora::app {
namespace {

// The dial's feature report 10: byte 3 = 0 answers the sideband query with "already open".
constexpr std::uint8_t kReportId = 0x0A;

}  // namespace

std::shared_ptr<platform::SimulatedHIDService> makeSimulatedDialService(
    std::uint16_t vendorId, std::shared_ptr<platform::DispatchQueue> queue) {
    auto service = std::make_shared<platform::SimulatedHIDService>(std::move(queue));
    platform::HIDDeviceInfo info;
    info.locationId = 0x0D1A1;
    info.vendorId = vendorId;
    info.productId = kSimulatedDialProductId;
    info.product = "CD05";
    info.path = "simulated-dial";
    info.maxInputReportSize = 5;
    const auto dial = service->attach(std::move(info));
    dial->answerFeatureReport(kReportId, {kReportId, 0x00, 0x00, 0x00, 0x00});
    return service;
}

bool useSimulatedDial() {
    return sdk::HIDManager::useSharedService(
        makeSimulatedDialService(sdk::productSettings().usbVendorId, platform::mainQueuePtr()));
}

}  // namespace lumora::app
