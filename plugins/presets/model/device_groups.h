#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumora/contract/lumora_device.h"
#include "lumora/contract/observable.h"
#include "lumora/monitor/vcp_retry.h"

namespace lumora::sdk {
class ILogger;
}

namespace lumora::presets {

// The monitors of one model and their colour-sync switch. The flags change on the main thread and
// notify there; the switch may also be read from the monitor queue.
class DeviceGroup {
public:
    bool isColorSyncSwitchOn() const { return switchOn_.load(); }
    bool isColorSyncSwitchVisible() const { return visible_.get(); }
    void setColorSyncSwitchOn(bool on);

    [[nodiscard]] sdk::Connection observeColorSyncSwitchOn(std::function<void(const bool&)> slot) {
        return switchOnPublished_.observe(std::move(slot));
    }
    [[nodiscard]] sdk::Connection observeColorSyncSwitchVisible(std::function<void(const bool&)> slot) {
        return visible_.observe(std::move(slot));
    }

    // The monitors in the order they were reported; a copy.
    std::vector<sdk::LumoraDevicePtr> devices() const;

private:
    friend class DisplayDeviceManager;

    mutable std::mutex mutex_;
    std::vector<sdk::LumoraDevicePtr> devices_;  // under mutex_
    std::atomic<bool> switchOn_{false};
    sdk::Published<bool> switchOnPublished_{false};
    sdk::Published<bool> visible_{false};
};

using DeviceGroupPtr = std::shared_ptr<DeviceGroup>;

// The groups of identical monitors (one per model name, exact text) and the colour-sync fan-out.
// Device changes and switch changes come on the main thread; the fan-out runs on any thread: it
// copies its targets under the table's lock and writes outside it.
class DisplayDeviceManager {
public:
    // Removals first, then additions (a serial number is stored once per group), then each group's
    // switch row is shown exactly when it holds two or more monitors. Prints the groups.
    void notifiedDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                               const std::vector<sdk::LumoraDevicePtr>& removedDevice);

    void setColorSyncSwitch(const std::string& deviceName, bool isOn);
    bool getColorSyncSwitch(const std::string& deviceName) const;
    DeviceGroupPtr getDeviceGroup(const std::string& deviceName) const;
    // The group of that model, inserted empty when there is none (a switch row's own group).
    DeviceGroupPtr deviceGroupInserting(const std::string& deviceName);

    // The monitors a write of this device goes to: its whole group while the switch is on and the
    // group holds two or more, else the device itself; monitors without a handle are left out.
    std::vector<sdk::MonitorHandle> writeTargets(const sdk::LumoraDevice& device) const;

    // Writes the value to each target with up to kRetryLimit attempts; returns how many targets failed
    // their last attempt.
    int setColorSyncVCPFunction(const sdk::LumoraDevice& device, const sdk::VCPSetFunction& vcpFunc,
                                std::uint32_t value, sdk::ILogger* logger,
                                const std::string& logMessage) const;

    // The groups as the change listing prints them.
    std::string listing() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, DeviceGroupPtr> groups_;
};

// Up to kRetryLimit attempts without a pause, each logged as "SetVCPValue (attempt <n>): <message>";
// the result of the last attempt.
bool setVCPValueWithRetry(const sdk::MonitorHandle& handle, std::uint32_t value, sdk::ILogger* logger,
                          const std::string& logMessage, const sdk::VCPSetFunction& vcpFunc);

}  // namespace lumora::presets
