/*
 * Groups monitors by model name and spreads a write over the whole group while its colour sync is
 * on. Device changes update the table under its lock and publish the switch visibility afterwards;
 * writeTargets reads the same table to pick the handles, and setColorSyncVCPFunction sends the
 * value to each through setVCPValueWithRetry. Where both locks are needed, the table's is taken
 * before the group's; keep that order, or two threads can deadlock.
 */
#include "model/device_groups.h"

#include <algorithm>
#include <sstream>

#include "lumora/contract/file_logger.h"
#include "lumora/contract/logger.h"
#include "lumora/monitor/monitor_answers.h"
#include "lumora/platform/system_log.h"
#include "model/retry_limit.h"

namespace lumora::presets {

void DeviceGroup::setColorSyncSwitchOn(bool on) {
    // The atomic is stored before the observers are told, so one that asks isColorSyncSwitchOn
    // during its call gets the new state.
    switchOn_.store(on);
    switchOnPublished_.set(on);
}

std::vector<sdk::LumoraDevicePtr> DeviceGroup::devices() const {
    // The lock covers only the copying, so a caller can walk its list while a device change alters
    // the group.
    std::lock_guard lock(mutex_);
    return devices_;
}

// Removing first matters for a monitor named in both lists: its old object goes and the new one is
// stored. The other way round, the addition would be skipped as known and the removal would then
// leave the group without it.
void DisplayDeviceManager::notifiedDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                                                 const std::vector<sdk::LumoraDevicePtr>& removedDevice) {
    // Holds shared pointers, so the groups outlive the lock that guards the table.
    std::vector<std::pair<DeviceGroupPtr, bool>> visibility;
    {
        std::lock_guard lock(mutex_);
        for (const auto& removed : removedDevice) {
            if (!removed) {
                continue;
            }
            const auto found = groups_.find(removed->deviceName());
            if (found == groups_.end()) {
                continue;
            }
            // The table may hold the only reference: the group is taken out of it only after its own
            // lock is released, so that no unlock reaches a freed group.
            bool emptied = false;
            {
                const DeviceGroupPtr group = found->second;
                std::lock_guard groupLock(group->mutex_);
                // Matched by serial number and not by pointer, so the removal may carry a
                // different object for the same monitor.
                std::erase_if(group->devices_, [&](const sdk::LumoraDevicePtr& device) {
                    return device->serialNumber() == removed->serialNumber();
                });
                emptied = group->devices_.empty();
            }
            if (emptied) {
                // The switch state goes with the group: the next monitor of this model starts a
                // new group with the switch off.
                groups_.erase(found);
            }
        }
        for (const auto& added : addedDevice) {
            if (!added) {
                continue;
            }
            // For a new name this inserts a null pointer, filled at once under the same lock, so
            // no other thread finds a null group in the table.
            auto& group = groups_[added->deviceName()];
            if (!group) {
                group = std::make_shared<DeviceGroup>();
            }
            std::lock_guard groupLock(group->mutex_);
            const bool known = std::any_of(
                group->devices_.begin(), group->devices_.end(),
                [&](const auto& device) { return device->serialNumber() == added->serialNumber(); });
            if (!known) {
                group->devices_.push_back(added);
            }
        }
        // Covers all groups, not just the changed ones, so a group that fell from two monitors to
        // one is hidden again.
        for (const auto& entry : groups_) {
            std::lock_guard groupLock(entry.second->mutex_);
            visibility.emplace_back(entry.second, entry.second->devices_.size() > 1);
        }
    }
    // Observers run outside the lock: a view may ask the manager again while it redraws.
    for (const auto& [group, visible] : visibility) {
        group->visible_.set(visible);
    }
    // A diagnostic of every device change: the system log at debug level, not the desktop's journal of
    // standard output.
    sdk::sdkSystemLog().write(platform::SystemLogType::Debug, "Pellora", listing());
}

void DisplayDeviceManager::setColorSyncSwitch(const std::string& deviceName, bool isOn) {
    // The table's lock is already released when the switch is set, so its observers may call the
    // manager. An unknown name changes nothing.
    if (auto group = getDeviceGroup(deviceName)) {
        group->setColorSyncSwitchOn(isOn);
    }
}

bool DisplayDeviceManager::getColorSyncSwitch(const std::string& deviceName) const {
    const auto group = getDeviceGroup(deviceName);
    return group && group->isColorSyncSwitchOn();
}

DeviceGroupPtr DisplayDeviceManager::getDeviceGroup(const std::string& deviceName) const {
    std::lock_guard lock(mutex_);
    const auto found = groups_.find(deviceName);
    return found == groups_.end() ? nullptr : found->second;
}

DeviceGroupPtr DisplayDeviceManager::deviceGroupInserting(const std::string& deviceName) {
    std::lock_guard lock(mutex_);
    // A monitor of this model reported later joins this same group while it stays in the table, so
    // connections made to it before then still apply.
    auto& group = groups_[deviceName];
    if (!group) {
        group = std::make_shared<DeviceGroup>();
    }
    return group;
}

std::vector<sdk::MonitorHandle> DisplayDeviceManager::writeTargets(const sdk::LumoraDevice& device) const {
    std::vector<sdk::MonitorHandle> targets;
    {
        std::lock_guard lock(mutex_);
        const auto found = groups_.find(device.deviceName());
        if (found != groups_.end() && found->second->isColorSyncSwitchOn()) {
            std::lock_guard groupLock(found->second->mutex_);
            // Counts members before handles are checked: a group of two with one handle missing
            // yields one target, and a group with no handles yields none, without falling back to
            // the device itself.
            if (found->second->devices_.size() >= 2) {
                for (const auto& member : found->second->devices_) {
                    if (member->handle()) {
                        targets.push_back(member->handle());
                    }
                }
                return targets;
            }
        }
    }
    if (device.handle()) {
        targets.push_back(device.handle());
    }
    return targets;
}

int DisplayDeviceManager::setColorSyncVCPFunction(const sdk::LumoraDevice& device,
                                                  const sdk::VCPSetFunction& vcpFunc, std::uint32_t value,
                                                  sdk::ILogger* logger, const std::string& logMessage) const {
    // A failed target does not stop the others. Zero also results when there was no target at all.
    int failures = 0;
    for (const auto& handle : writeTargets(device)) {
        if (!setVCPValueWithRetry(handle, value, logger, logMessage, vcpFunc)) {
            ++failures;
        }
    }
    return failures;
}

std::string DisplayDeviceManager::listing() const {
    std::ostringstream out;
    // The mutex is not recursive, so a caller must not hold it; notifiedDeviceChanged calls this
    // after its locked block has ended.
    std::lock_guard lock(mutex_);
    for (const auto& [name, group] : groups_) {
        out << "Device Group: " << name << "\n";
        out << "Is User Switch On: " << (group->isColorSyncSwitchOn() ? "true" : "false") << "\n";
        out << "Is ColorSync Switch Visible: " << (group->visible_.get() ? "true" : "false") << "\n";
        std::lock_guard groupLock(group->mutex_);
        for (const auto& device : group->devices_) {
            out << "  SN: " << device->serialNumber() << ", Name: " << device->deviceName() << "\n";
        }
    }
    return out.str();
}

bool setVCPValueWithRetry(const sdk::MonitorHandle& handle, std::uint32_t value, sdk::ILogger* logger,
                          const std::string& logMessage, const sdk::VCPSetFunction& vcpFunc) {
    bool succeeded = false;
    // Taken once, so the counts before and after an attempt refer to the same channel.
    const auto channel = handle ? handle->channel() : nullptr;
    for (int attempt = 1; attempt <= kRetryLimit && !succeeded; ++attempt) {
        if (logger) {
            logger->logInformation("SetVCPValue (attempt " + std::to_string(attempt) + "): " + logMessage);
        }
        // Read right before the attempt, so a changed count afterwards tells a request left
        // unanswered from a plain failure. Only the plain failure is tried again, up to the limit.
        const auto unansweredBefore = sdk::MonitorAnswers::unansweredRequests(channel.get());
        succeeded = vcpFunc(handle, value);
        // Left unanswered after the transport's own retries (or after the one request of a silent
        // monitor): another attempt would only repeat them.
        if (!succeeded && sdk::MonitorAnswers::unansweredRequests(channel.get()) != unansweredBefore) break;
    }
    return succeeded;
}

}  // namespace lumora::presets
