#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/monitor/vcp_api.h"
#include "shortcuts.h"

namespace lumora::calibration {

// The plug-in's monitor commands over DDC/CI for the monitor selected in the host. Every command
// blocks for the exchange: the controllers call them on the plug-in's serial monitor queue, in
// call order. The monitor is set on the main queue and read by the commands under a lock.
class VCPManager {
public:
    VCPManager(sdk::LoggerPtr logger, std::shared_ptr<sdk::VCPAPI> vcpAPI);

    sdk::LumoraDevicePtr device() const;
    void setDevice(sdk::LumoraDevicePtr device);
    sdk::VCPAPI& vcpAPI() const { return *vcpAPI_; }
    const sdk::LoggerPtr& logger() const { return logger_; }

    // The monitor's capability string through the capability cache of the data folder; empty without
    // a monitor or handle.
    std::string capabilities(const std::string& dataFolder);
    // Writes VCP 0x0F := 0x0101 once; true when the monitor took the write (false without a monitor,
    // without a handle, or when the write failed).
    bool takeControl();
    // The calibration preset, written in the professional line's variant (0xE3, value in the high byte).
    void setPresetMode(std::uint32_t value);
    // VCP 0xFB, up to ten reads; nothing without a monitor or handle or when every read failed, so a
    // failed read is never taken for "no function on either key".
    std::optional<std::uint32_t> getShortcuts();
    // VCP 0xFB, up to ten writes; true when one succeeded.
    bool setShortcuts(std::uint32_t value);
    // One VCP 0xEB write of the key's operation, no retry; a failure is logged at debug level.
    void setOSDInstruction(ShortcutFuntions key);
    // The same for an operation of the pad or the dial. Nothing without a monitor or handle.
    void sendOSDOperation(sdk::VCPAPI::OSDOperate operation);

private:
    sdk::MonitorHandle handle() const;

    sdk::LoggerPtr logger_;
    mutable std::mutex mutex_;
    sdk::LumoraDevicePtr device_;
    std::shared_ptr<sdk::VCPAPI> vcpAPI_;
};

}  // namespace lumora::calibration
