#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumora::platform {
class I2CChannel;
}

namespace lumora::sdk {

// The one-slot cell that holds a monitor's I2C channel. The device finder makes one per bound
// display and scan; every record of that display refers to it, and the monitor commands read the
// slot on each call. The channel is released when the last holder of the cell lets go.
class ChannelCell {
public:
    explicit ChannelCell(std::shared_ptr<platform::I2CChannel> channel) : channel_(std::move(channel)) {}

    std::shared_ptr<platform::I2CChannel> channel() const {
        std::lock_guard lock(mutex_);
        return channel_;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        channel_.reset();
        handedOver_.clear();
    }

    // A VCP value read through this cell by the start's check, which the first reader of that code
    // takes instead of asking the monitor again. It is good for a few seconds only, once, and a write
    // of the code through the cell drops it.
    struct Reading {
        std::uint16_t current = 0;
        std::uint16_t maximum = 0;
    };
    static constexpr std::chrono::seconds kHandOverLife{10};
    void handOver(std::uint8_t code, Reading reading) {
        std::lock_guard lock(mutex_);
        handedOver_[code] = {reading, std::chrono::steady_clock::now()};
    }
    std::optional<Reading> takeHandedOver(std::uint8_t code) {
        std::lock_guard lock(mutex_);
        const auto found = handedOver_.find(code);
        if (found == handedOver_.end()) return std::nullopt;
        const auto [reading, at] = found->second;
        handedOver_.erase(found);
        if (std::chrono::steady_clock::now() - at > kHandOverLife) return std::nullopt;
        return reading;
    }
    void dropHandedOver(std::uint8_t code) {
        std::lock_guard lock(mutex_);
        handedOver_.erase(code);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<platform::I2CChannel> channel_;
    std::map<std::uint8_t, std::pair<Reading, std::chrono::steady_clock::time_point>> handedOver_;
};

using MonitorHandle = std::shared_ptr<ChannelCell>;

// The record by which the whole system knows one external monitor. A reference type: every holder
// shares the same object. Created and changed on the main thread.
class LumoraDevice {
public:
    LumoraDevice(std::string deviceName, std::string serialNumber, std::string displayName, MonitorHandle handle)
        : deviceName_(std::move(deviceName)),
          serialNumber_(std::move(serialNumber)),
          displayName_(std::move(displayName)),
          handle_(std::move(handle)) {}
    virtual ~LumoraDevice() = default;

    const std::string& deviceName() const { return deviceName_; }
    const std::string& serialNumber() const { return serialNumber_; }
    const std::string& displayName() const { return displayName_; }
    const MonitorHandle& handle() const { return handle_; }

    std::map<std::string, std::string>& deviceInformation() { return deviceInformation_; }
    const std::map<std::string, std::string>& deviceInformation() const { return deviceInformation_; }
    void setDeviceInformation(std::map<std::string, std::string> information) {
        deviceInformation_ = std::move(information);
    }

    // Copies the facts of another record of the same monitor (same name and serial number); keys
    // this record holds keep their values unless overrideCurrent is set. Nothing is removed.
    void mergeInformation(const LumoraDevice& src, bool overrideCurrent);

    std::size_t hashValue() const;

    // Equal when name and serial number are equal; display name, handle and facts take no part.
    friend bool operator==(const LumoraDevice& a, const LumoraDevice& b) {
        return a.deviceName_ == b.deviceName_ && a.serialNumber_ == b.serialNumber_;
    }

private:
    std::string deviceName_;
    std::string serialNumber_;
    std::string displayName_;
    MonitorHandle handle_;
    std::map<std::string, std::string> deviceInformation_;
};

using LumoraDevicePtr = std::shared_ptr<LumoraDevice>;

// Hash and equality of shared records by value, for sets of devices.
struct LumoraDeviceHash {
    std::size_t operator()(const LumoraDevicePtr& device) const noexcept { return device ? device->hashValue() : 0; }
};
struct LumoraDeviceEqual {
    bool operator()(const LumoraDevicePtr& a, const LumoraDevicePtr& b) const noexcept {
        return a && b ? *a == *b : a == b;
    }
};

}  // namespace lumora::sdk

template <>
struct std::hash<lumora::sdk::LumoraDevice> {
    std::size_t operator()(const lumora::sdk::LumoraDevice& device) const noexcept { return device.hashValue(); }
};
