#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/lumora_device.h"

namespace lumora::sdk {

struct HDRStatus {
    bool supported = false;
    bool preferred = false;

    friend bool operator==(const HDRStatus&, const HDRStatus&) = default;
};

// The host service handed to every plug-in. Every copy acts on the same application state.
// Callable from any thread unless a method says otherwise; changes of the sidebar model and the
// device list take effect on the main queue, in call order, after the caller returned.
class IMainAppService {
public:
    virtual ~IMainAppService() = default;

    // Absolute path of the data folder, without a trailing separator.
    virtual std::string dataFolder() const = 0;
    virtual void showBusyView(bool visible) = 0;
    virtual void jumpToPage(const std::string& pageName) = 0;
    virtual void showDialog(const std::string& title, const std::string& message) = 0;
    virtual void notifyDeviceChanged(const std::vector<LumoraDevicePtr>& addedDevice,
                                     const std::vector<LumoraDevicePtr>& removedDevice) = 0;
    virtual void registerMouseEventClient(const std::string& pluginName) = 0;
    virtual void unregisterMouseEventClient(const std::string& pluginName) = 0;
    virtual void registerMouseEventCallback() = 0;
    virtual void registerHotkeyCallback() = 0;
    // Both false when no display has that number.
    virtual HDRStatus getHDRStatus(std::uint32_t displayID) = 0;
    virtual void setHDRMode(std::uint32_t displayID, bool enabled) = 0;
    virtual int getDisplayRotation(std::uint32_t displayID) = 0;
    // The program's own rotation, following the monitor: it lasts the session and asks nothing.
    virtual void setDisplayRotation(std::uint32_t displayID, int degrees) = 0;
    // A fixed angle the user picked: kept as the desktop's own settings keep theirs, where the desktop
    // asks whether to keep it. What became of either is posted as kDisplayRotationOutcomeNotification
    // (lumora/platform/application_notifications.h).
    virtual void setChosenDisplayRotation(std::uint32_t displayID, int degrees) {
        setDisplayRotation(displayID, degrees);
    }
    // Why the display cannot be turned here, in words for the page; nothing when it can.
    virtual std::optional<std::string> whyNoDisplayRotation(std::uint32_t /*displayID*/) { return std::nullopt; }
    virtual void registerHIDDeviceCallbacks() = 0;
    virtual void refreshFeatures(const std::string& pluginName) = 0;
};

using MainAppServicePtr = std::shared_ptr<IMainAppService>;

}  // namespace lumora::sdk
