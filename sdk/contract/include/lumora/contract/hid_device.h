#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lumora::platform {
class HIDDevice;
}

namespace lumora::sdk {

enum class HIDDeviceEvent { add, remove };

// One USB HID device as a plug-in registered it. The HID service fills description and hidDevice
// when the system reports the matching device, so every holder sees the change.
class LumoraHIDDevice {
public:
    LumoraHIDDevice(std::int64_t vid, std::int64_t pid, bool inputCallback)
        : vid_(vid), pid_(pid), inputCallback_(inputCallback) {}
    virtual ~LumoraHIDDevice() = default;

    std::int64_t vid() const { return vid_; }
    std::int64_t pid() const { return pid_; }
    const std::string& description() const { return description_; }
    void setDescription(std::string description) { description_ = std::move(description); }
    const std::shared_ptr<platform::HIDDevice>& hidDevice() const { return hidDevice_; }
    void setHidDevice(std::shared_ptr<platform::HIDDevice> device) { hidDevice_ = std::move(device); }
    bool inputCallback() const { return inputCallback_; }

    std::size_t hashValue() const;

    // A plug-in holds at most one record per vendor and product id.
    friend bool operator==(const LumoraHIDDevice& a, const LumoraHIDDevice& b) {
        return a.vid_ == b.vid_ && a.pid_ == b.pid_;
    }

private:
    std::int64_t vid_;
    std::int64_t pid_;
    std::string description_;
    std::shared_ptr<platform::HIDDevice> hidDevice_;
    bool inputCallback_;
};

using LumoraHIDDevicePtr = std::shared_ptr<LumoraHIDDevice>;

}  // namespace lumora::sdk

template <>
struct std::hash<lumora::sdk::LumoraHIDDevice> {
    std::size_t operator()(const lumora::sdk::LumoraHIDDevice& device) const noexcept { return device.hashValue(); }
};
