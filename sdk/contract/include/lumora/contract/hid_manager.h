#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lumora/contract/hid_device.h"
#include "lumora/platform/hid_service.h"

namespace lumora::sdk {

using HIDDeviceChangedCallback =
    std::function<void(HIDDeviceEvent type, const std::string& pluginName, const LumoraHIDDevicePtr& device)>;
using HIDDeviceInputReceivedCallback = std::function<void(
    const std::string& pluginName, const LumoraHIDDevicePtr& device, const std::vector<std::uint8_t>& data)>;
// Plug-in name to the devices it registered, at most one record per vendor and product id.
using HIDRegistrationTable = std::map<std::string, std::vector<LumoraHIDDevicePtr>>;

// Watches the system for the HID devices plug-ins registered, opens them and reports their arrival,
// removal and input reports by plug-in name. Runs on the main queue: every method is called there and
// every callback is made there.
class HIDManager {
public:
    // The one manager of the process over the system's HID service, created on first use and never
    // destroyed.
    static HIDManager& shared();
    // The service the shared manager is to be built over (the application's simulated mode, tests);
    // false, changing nothing, once the shared manager exists.
    static bool useSharedService(std::shared_ptr<platform::HIDService> service);

    // Starts watching at once.
    explicit HIDManager(std::shared_ptr<platform::HIDService> service);
    virtual ~HIDManager();
    HIDManager(const HIDManager&) = delete;
    HIDManager& operator=(const HIDManager&) = delete;

    const HIDRegistrationTable& registeredTable() const { return registeredTable_; }
    const HIDDeviceChangedCallback& onHIDDeviceChanged() const { return onHIDDeviceChanged_; }
    void setOnHIDDeviceChanged(HIDDeviceChangedCallback callback) {
        onHIDDeviceChanged_ = std::move(callback);
    }
    const HIDDeviceInputReceivedCallback& onHIDDeviceInputReceived() const {
        return onHIDDeviceInputReceived_;
    }
    void setOnHIDDeviceInputReceived(HIDDeviceInputReceivedCallback callback) {
        onHIDDeviceInputReceived_ = std::move(callback);
    }
    // The opened devices by location id.
    const std::map<std::uint32_t, std::shared_ptr<platform::HIDDevice>>& knownDevices() const {
        return knownDevices_;
    }
    const std::vector<platform::HIDMatch>& matchList() const { return matchList_; }

    // Registration and reports, as HIDManagerAPI offers them.
    virtual void registerDevice(const std::string& plugin, std::int64_t vid, std::int64_t pid,
                                bool inputCallback);
    virtual void unregisterDevice(const std::string& plugin, const LumoraHIDDevicePtr& device);
    virtual bool sendHIDReport(const LumoraHIDDevicePtr& device, const std::vector<std::uint8_t>& report);
    virtual std::vector<std::uint8_t> readHIDReport(const LumoraHIDDevicePtr& device, std::int64_t reportID,
                                                    std::int64_t reportLength);

protected:
    virtual void handleDeviceMatched(const std::shared_ptr<platform::HIDDevice>& device);
    virtual void handleDeviceRemoved(const std::shared_ptr<platform::HIDDevice>& device);
    virtual void updateDeviceMatching();
    virtual void start();
    virtual void stop();
    virtual void openDevice(const std::shared_ptr<platform::HIDDevice>& device);
    virtual void closeDevice(const std::shared_ptr<platform::HIDDevice>& device);
    virtual void registerInputReportCallback(const std::shared_ptr<platform::HIDDevice>& device);
    virtual void notifyDeviceChanged(HIDDeviceEvent type, const std::shared_ptr<platform::HIDDevice>& device);
    virtual void notifyInputReceived(const std::shared_ptr<platform::HIDDevice>& device,
                                     const std::vector<std::uint8_t>& report);
    virtual LumoraHIDDevicePtr findRegisteredDevice(std::int64_t vid, std::int64_t pid) const;

private:
    // Fills every registered record equal to (vid, pid) with what the system tells about the device,
    // and returns the plug-ins holding one, each with its own record.
    std::vector<std::pair<std::string, LumoraHIDDevicePtr>> recordsFor(
        const std::shared_ptr<platform::HIDDevice>& device, bool attach);

    HIDRegistrationTable registeredTable_;
    HIDDeviceChangedCallback onHIDDeviceChanged_;
    HIDDeviceInputReceivedCallback onHIDDeviceInputReceived_;
    std::shared_ptr<platform::HIDService> service_;
    std::map<std::uint32_t, std::shared_ptr<platform::HIDDevice>> knownDevices_;
    std::vector<platform::HIDMatch> matchList_;
};

// The HID service as the host and the plug-ins call it; every call goes to its manager. Main queue.
class HIDManagerAPI {
public:
    explicit HIDManagerAPI(HIDManager& manager) : manager_(manager) {}
    virtual ~HIDManagerAPI() = default;

    HIDManager& manager() const { return manager_; }
    const HIDDeviceChangedCallback& hidDeviceChangedCallback() const { return changedCallback_; }
    const HIDDeviceInputReceivedCallback& hidDeviceInputReceivedCallback() const { return inputCallback_; }

    // Replace the manager's callbacks (one of each per manager: the last registration wins).
    virtual void registerHIDDeviceChangedCallback(HIDDeviceChangedCallback callback);
    virtual void registerHIDDeviceInputReceivedCallback(HIDDeviceInputReceivedCallback callback);
    // The plug-in receives the device record with the first `add` report.
    virtual void registerDevice(const std::string& plugin, std::int64_t vid, std::int64_t pid,
                                bool inputCallback);
    virtual void unregisterDevice(const std::string& plugin, const LumoraHIDDevicePtr& device);
    // Sends a feature report whose first byte is its report id; false when the device is not open or
    // the report is empty or fails.
    virtual bool sendHIDReport(const LumoraHIDDevicePtr& device, const std::vector<std::uint8_t>& report);
    // Reads a feature report of `reportLength` bytes; empty on failure.
    virtual std::vector<std::uint8_t> readHIDReport(const LumoraHIDDevicePtr& device, std::int64_t reportID,
                                                    std::int64_t reportLength);

private:
    HIDManager& manager_;
    HIDDeviceChangedCallback changedCallback_;
    HIDDeviceInputReceivedCallback inputCallback_;
};

}  // namespace lumora::sdk
