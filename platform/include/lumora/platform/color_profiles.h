#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumora::platform {

// The colour-management service's device class of displays.
inline constexpr const char* kDisplayDeviceClass = "mntr";
// The key under which a device's default profile is set among its custom profiles.
inline constexpr const char* kDeviceDefaultProfileId = "DeviceDefaultProfileID";

// What the colour-management service knows of one device. Absent members stand for entries the
// service's record lacks or holds with another type.
struct ColorDeviceInfo {
    struct FactoryProfile {
        std::optional<std::string> profileUrl;  // a file URL
    };
    bool builtIn = false;
    bool hasFactoryProfiles = false;
    std::optional<std::string> defaultProfileId;
    std::map<std::string, FactoryProfile> factoryProfiles;
};

// Colour profiles of displays. Thread-safe.
class ColorProfileService {
public:
    virtual ~ColorProfileService() = default;
    // The device identifier the service gives the display with this number, if any.
    virtual std::optional<std::string> displayUuid(std::uint32_t displayNumber) const = 0;
    virtual std::optional<ColorDeviceInfo> deviceInfo(const std::string& deviceClass,
                                                      const std::string& uuid) const = 0;
    // Replaces the device's custom profiles (profile identifier to file URL); false when refused.
    virtual bool setCustomProfiles(const std::string& deviceClass, const std::string& uuid,
                                   const std::map<std::string, std::string>& profiles) = 0;
};

// Displays with their device records and the custom profiles set on them.
class SimulatedColorProfiles final : public ColorProfileService {
public:
    void addDisplay(std::uint32_t displayNumber, std::string uuid, ColorDeviceInfo info);
    void setRefuseChanges(bool refuse);
    // The custom profiles last set on the device, if any.
    std::optional<std::map<std::string, std::string>> customProfiles(const std::string& uuid) const;
    int changeCount() const;

    std::optional<std::string> displayUuid(std::uint32_t displayNumber) const override;
    std::optional<ColorDeviceInfo> deviceInfo(const std::string& deviceClass,
                                              const std::string& uuid) const override;
    bool setCustomProfiles(const std::string& deviceClass, const std::string& uuid,
                           const std::map<std::string, std::string>& profiles) override;

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::string> uuids_;
    std::map<std::string, ColorDeviceInfo> devices_;
    std::map<std::string, std::map<std::string, std::string>> custom_;
    bool refuse_ = false;
    int changes_ = 0;
};

// The process's colour-profile service: the one set at start (colord in a desktop session), else a
// simulation.
ColorProfileService& systemColorProfiles();
// Set once at start, before anything asks for the service; kept for the life of the process.
void setSystemColorProfiles(std::shared_ptr<ColorProfileService> service);

}  // namespace lumora::platform
