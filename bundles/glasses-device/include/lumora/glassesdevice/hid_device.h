#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/hid_service.h"

namespace lumora::glassesdevice {

// One matching rule of the HID monitor.
struct HIDMonitorData {
    int vendorId = 0;
    int productId = 0;
    std::optional<int> usagePage;
    std::optional<int> usage;

    HIDMonitorData(int vendor, int product) : vendorId(vendor), productId(product) {}
    HIDMonitorData(int vendor, int product, int page, int usageValue)
        : vendorId(vendor), productId(product), usagePage(page), usage(usageValue) {}
    friend bool operator==(const HIDMonitorData&, const HIDMonitorData&) = default;
};

inline constexpr int kGlassesProductId = 0x1B3C;
// The environment variable that also matches the two development pairs (0x0483, 0x5750) and
// (0x1234, 0x5678): "1" to match them. Off by default, since other devices carry those ids.
inline constexpr const char* kDevelopmentPairsVariable = "LUMORA_GLASSES_DEV_PAIRS";

// The maker's pair, then the development pairs when asked for.
std::vector<HIDMonitorData> glassesMatchingTable(bool withDevelopmentPairs);
// Whether the environment asks for the development pairs.
bool developmentPairsRequested();
// The maker's USB vendor id of the product settings.
int glassesVendorId();

// The record of one matched device. Properties that are missing or too wide for their field take
// the field's default.
struct HIDDevice {
    platform::HIDDevicePtr device;
    int reportSize = 0;
    std::int32_t id = 0;
    std::int16_t vendorId = 0;
    std::int16_t productId = 0;
    std::string name;
    std::string manufacturer;
    std::string serialNumber;
    int version = 0;
    std::string pairs;

    static HIDDevice from(const platform::HIDDevicePtr& device);
    friend bool operator==(const HIDDevice&, const HIDDevice&) = default;
};

// The device id of a platform location: its low 31 bits, so it fits a signed 32-bit id and stays
// stable; 0 (the "no location" id) becomes 1 so that every located device has a non-zero id.
std::int32_t deviceIdForLocation(std::optional<std::uint32_t> location);

struct Vector3f {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3f&, const Vector3f&) = default;
};

struct IMUData {
    Vector3f acceleration;
    Vector3f gyroscope;  // thousandths of a degree per second, as the glasses send them
    friend bool operator==(const IMUData&, const IMUData&) = default;
};

struct MagnetometerData {
    Vector3f magneticField;
    friend bool operator==(const MagnetometerData&, const MagnetometerData&) = default;
};

}  // namespace lumora::glassesdevice
