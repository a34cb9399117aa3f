#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/monitor/vcp_api.h"
#include "shortcuts.h"

namespace lumora::calibration {

// Whether two records name the same monitor (both none counts as the same).
bool isSameMonitor(const sdk::LumoraDevicePtr& a, const sdk::LumoraDevicePtr& b);

// The plug-in's monitor commands over DDC/CI. Every command blocks for the exchange: the controllers
// call them on the plug-in's serial monitor queue, in call order. Each command names its monitor: a
// command queued for one monitor still addresses it when the user has chosen another meanwhile.
class VCPManager {
public:
    VCPManager(sdk::LoggerPtr logger, std::shared_ptr<sdk::VCPAPI> vcpAPI);

    sdk::VCPAPI& vcpAPI() const { return *vcpAPI_; }
    const sdk::LoggerPtr& logger() const { return logger_; }

    // The monitor's capability string through the capability cache of the data folder; empty without
    // a monitor or handle.
    std::string capabilities(const sdk::LumoraDevicePtr& monitor, const std::string& dataFolder);
    // Writes VCP 0x0F := 0x0101 once; true when the monitor took the write (false without a monitor,
    // without a handle, or when the write failed).
    bool takeControl(const sdk::LumoraDevicePtr& monitor);
    // The calibration preset, written in the professional line's variant (0xE3, value in the high byte).
    void setPresetMode(const sdk::LumoraDevicePtr& monitor, std::uint32_t value);
    // VCP 0xFB, up to ten reads; nothing without a monitor or handle or when every read failed, so a
    // failed read is never taken for "no function on either key".
    std::optional<std::uint32_t> getShortcuts(const sdk::LumoraDevicePtr& monitor);
    // VCP 0xFB, up to ten writes; true when one succeeded.
    bool setShortcuts(const sdk::LumoraDevicePtr& monitor, std::uint32_t value);
    // One VCP 0xEB write of the key's operation, no retry; a failure is logged at debug level.
    void setOSDInstruction(const sdk::LumoraDevicePtr& monitor, ShortcutFuntions key);
    // The same for an operation of the pad or the dial. Nothing without a monitor or handle.
    void sendOSDOperation(const sdk::LumoraDevicePtr& monitor, sdk::VCPAPI::OSDOperate operation);

private:
    sdk::LoggerPtr logger_;
    std::shared_ptr<sdk::VCPAPI> vcpAPI_;
};

}  // namespace lumora::calibration
