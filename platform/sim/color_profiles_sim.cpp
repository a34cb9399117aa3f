/*
 * Keeps color profile state for simulated displays in memory and hands out the process-wide color
 * profile service. A display number leads to a uuid, and the uuid is the key for both the device
 * info and the custom profiles, so addDisplay() has to come before a profile change can succeed.
 * One mutex guards all of this state, and readers get copies. The service given out is the
 * installed one or, failing that, a single shared simulation.
 */
#include "lumora/platform/color_profiles.h"
#include "lumora/platform/installed_service.h"

namespace lumora::platform {

void SimulatedColorProfiles::addDisplay(std::uint32_t displayNumber, std::string uuid, ColorDeviceInfo info) {
    std::lock_guard lock(mutex_);
    // Adding a number again points it at the new uuid, while the device stored under the old uuid
    // stays known.
    uuids_[displayNumber] = uuid;
    devices_[uuid] = std::move(info);
}

void SimulatedColorProfiles::setRefuseChanges(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_ = refuse;
}

std::optional<std::map<std::string, std::string>> SimulatedColorProfiles::customProfiles(
    const std::string& uuid) const {
    std::lock_guard lock(mutex_);
    const auto it = custom_.find(uuid);
    // An empty map that was set is still a value here; nullopt means no change was ever accepted
    // for this uuid.
    return it == custom_.end() ? std::nullopt : std::optional(it->second);
}

int SimulatedColorProfiles::changeCount() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

std::optional<std::string> SimulatedColorProfiles::displayUuid(std::uint32_t displayNumber) const {
    std::lock_guard lock(mutex_);
    const auto it = uuids_.find(displayNumber);
    return it == uuids_.end() ? std::nullopt : std::optional(it->second);
}

std::optional<ColorDeviceInfo> SimulatedColorProfiles::deviceInfo(const std::string& deviceClass,
                                                                  const std::string& uuid) const {
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(uuid);
    if (deviceClass != kDisplayDeviceClass || it == devices_.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool SimulatedColorProfiles::setCustomProfiles(const std::string& deviceClass, const std::string& uuid,
                                               const std::map<std::string, std::string>& profiles) {
    std::lock_guard lock(mutex_);
    // A refused call leaves both custom_ and changes_ as they were, so changeCount() counts
    // accepted changes only.
    if (refuse_ || deviceClass != kDisplayDeviceClass || devices_.count(uuid) == 0) {
        return false;
    }
    // Replaces the whole map rather than merging: setting {a, b} and then {b} leaves only b.
    custom_[uuid] = profiles;
    ++changes_;
    return true;
}

namespace {

InstalledService<ColorProfileService>& installedColorProfiles() {
    static InstalledService<ColorProfileService> installed;
    return installed;
}

}  // namespace

ColorProfileService& systemColorProfiles() {
    // An installed service lives while it stays installed, the simulation for the life of the process.
    static const std::shared_ptr<ColorProfileService> simulated = std::make_shared<SimulatedColorProfiles>();
    return *installedColorProfiles().get(simulated);
}

void setSystemColorProfiles(std::shared_ptr<ColorProfileService> service) {
    installedColorProfiles().set(std::move(service));
}

}  // namespace lumora::platform
