#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lumora/contract/hid_device.h"
#include "lumora/contract/hid_manager.h"
#include "lumora/contract/logger.h"

namespace lumora::calibration {

// The control interfaces of the dial accessory; the wire value of a case is its position + 1.
enum class DeviceMode { ms_dial, kavo_dial, osd_control, calibration_mode };

std::uint8_t wireValue(DeviceMode mode);
std::string_view modeName(DeviceMode mode);

// The dial accessory's two switches, set over HID feature reports of report 10: its USB sideband (open
// for control by the computer) and its control interface. Holds no handshake state: each call queries
// the accessory afresh. Runs on the main queue; the report calls block until the accessory answers.
class HIDManager {
public:
    HIDManager(sdk::LoggerPtr logger, std::shared_ptr<sdk::HIDManagerAPI> hidAPI);

    const std::shared_ptr<sdk::HIDManagerAPI>& hidAPI() const { return hidAPI_; }
    const sdk::LumoraHIDDevicePtr& device() const { return device_; }
    void setDevice(sdk::LumoraHIDDevicePtr device) { device_ = std::move(device); }

    // True when the sideband is open for the computer: already open, or closed and the set was sent.
    // Each report goes at most once per call; the set is not read back.
    bool configureUSBSideband();
    // True when the control interface is in `mode`: already, or the set was sent.
    bool configureInterface(DeviceMode mode);

private:
    // Sends the query, reads the reply and logs it under `what`; empty when either step fails.
    std::vector<std::uint8_t> query(const std::vector<std::uint8_t>& report, const std::string& what);
    // Sends a set once: false when the accessory has gone or the send failed.
    bool sendSet(const std::vector<std::uint8_t>& set);
    void logInformation(const std::string& rest) const;

    sdk::LoggerPtr logger_;
    std::shared_ptr<sdk::HIDManagerAPI> hidAPI_;
    sdk::LumoraHIDDevicePtr device_;
};

}  // namespace lumora::calibration
