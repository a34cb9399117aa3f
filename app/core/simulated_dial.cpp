#include "lumora/app/simulated_dial.h"

#include <optional>
#include <vector>

#include "lumora/contract/hid_manager.h"
#include "lumora/contract/product_settings.h"

namespace lumora::app {
namespace {

// The dial's feature report 10: byte 1 says query (0xC1) or set (0xC0), byte 2 names the switch, and
// the answer to a query carries the switch's value in byte 3.
constexpr std::uint8_t kReportId = 0x0A;
constexpr std::uint8_t kQuery = 0xC1;
constexpr std::uint8_t kSet = 0xC0;
constexpr std::uint8_t kSidebandSwitch = 0x04;
constexpr std::uint8_t kInterfaceSwitch = 0x03;
// The sideband is open for the computer (0); the control interface starts as the system's dial (1).
constexpr std::uint8_t kSidebandOpen = 0x00;
constexpr std::uint8_t kFirstInterface = 0x01;

// The dial's two switches: a query answers the switch's value, a set of the interface changes it.
class SimulatedDialSwitches {
public:
    std::optional<std::vector<std::uint8_t>> answer(const std::vector<std::uint8_t>& report) {
        if (report.size() < 4 || report[0] != kReportId) {
            return std::nullopt;
        }
        if (report[1] == kSet && report[2] == kInterfaceSwitch) {
            interface_ = report[3];
            return std::nullopt;
        }
        if (report[1] == kQuery && report[2] == kSidebandSwitch) {
            return std::vector<std::uint8_t>{kReportId, 0x00, 0x00, kSidebandOpen, 0x00};
        }
        if (report[1] == kQuery && report[2] == kInterfaceSwitch) {
            return std::vector<std::uint8_t>{kReportId, 0x00, 0x00, interface_, 0x00};
        }
        return std::nullopt;
    }

private:
    std::uint8_t interface_ = kFirstInterface;
};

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
    dial->answerFeatureReport(kReportId, {kReportId, 0x00, 0x00, kSidebandOpen, 0x00});
    // Called under the device's lock, so the switches need none of their own.
    dial->setReportResponder([switches = std::make_shared<SimulatedDialSwitches>()](
                                 platform::HIDReportType, const std::vector<std::uint8_t>& report) {
        return switches->answer(report);
    });
    return service;
}

bool useSimulatedDial() {
    return sdk::HIDManager::useSharedService(
        makeSimulatedDialService(sdk::productSettings().usbVendorId, platform::mainQueuePtr()));
}

}  // namespace lumora::app
