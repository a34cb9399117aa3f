#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/app/console.h"
#include "lumora/app/devices_view_model.h"
#include "lumora/app/local_notification_center.h"
#include "lumora/app/plugin_manager.h"
#include "lumora/contract/hid_device.h"
#include "lumora/contract/logger.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/mouse_event.h"
#include "lumora/contract/uuid.h"

namespace lumora::platform {
class DispatchQueue;
class DisplaySettings;
}  // namespace lumora::platform

namespace lumora::sdk {
class HIDManagerAPI;
class HotkeyAPI;
class MouseEventMonitor;
}  // namespace lumora::sdk

namespace lumora::app {

// The shared objects the host acts on; start-up builds them in its own order and then the host.
struct HostServiceParts {
    std::string dataFolder;  // AppDataManager::dataFolder()
    sdk::LoggerPtr logger;
    std::shared_ptr<PluginManager> pluginManager;
    std::shared_ptr<DevicesViewModel> devicesList;
    std::shared_ptr<sdk::MouseEventMonitor> mouseEventMonitor;
    std::shared_ptr<sdk::HotkeyAPI> hotkeyAPI;
    std::shared_ptr<sdk::HIDManagerAPI> hidAPI;
    std::shared_ptr<platform::DisplaySettings> displaySettings;
    LocalNotificationCenter* notificationCenter = nullptr;  // null: LocalNotificationCenter::defaultCenter()
    ConsoleWriter console;                                  // empty: standard output
    std::shared_ptr<platform::DispatchQueue> mainQueue;     // null: the process's main queue at each hop
};

// The host service handed to every plug-in. Start-up builds the parts in its own order, creates the
// host, then calls PluginManager::loadPlugins(host); when the main view first shows it installs the
// dispatchers with registerMouseEventCallback(), registerHotkeyCallback() and
// registerHIDDeviceCallbacks(), which plug-ins may call again. Its state lives in the shared parts, so the
// plug-ins' references and the application's all act on the same objects. The device merge, the event
// dispatchers and the plug-in calls run on the main queue; the rest may be called from any thread.
class HostService final : public sdk::IMainAppService, public std::enable_shared_from_this<HostService> {
public:
    static std::shared_ptr<HostService> create(HostServiceParts parts);

    std::string dataFolder() const override { return parts_.dataFolder; }
    void showBusyView(bool visible) override;
    void jumpToPage(const std::string& pageName) override;
    void showDialog(const std::string& title, const std::string& message) override;
    // Returns at once: the merge runs on the main queue, one per call, in call order.
    void notifyDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                             const std::vector<sdk::LumoraDevicePtr>& removedDevice) override;
    void registerMouseEventClient(const std::string& pluginName) override;
    void unregisterMouseEventClient(const std::string& pluginName) override;
    void registerMouseEventCallback() override;
    void registerHotkeyCallback() override;
    sdk::HDRStatus getHDRStatus(std::uint32_t displayID) override;
    void setHDRMode(std::uint32_t displayID, bool enabled) override;
    int getDisplayRotation(std::uint32_t displayID) override;
    void setDisplayRotation(std::uint32_t displayID, int degrees) override;
    void setChosenDisplayRotation(std::uint32_t displayID, int degrees) override;
    std::optional<std::string> whyNoDisplayRotation(std::uint32_t displayID) override;
    void registerHIDDeviceCallbacks() override;
    void refreshFeatures(const std::string& pluginName) override;

    // The dispatchers the SDK's input services call, on the main queue. Hotkey and HID events go to
    // every function plug-in of that name; mouse events to the registered clients.
    void dispatchMouseEvent(sdk::MouseEventType type, const sdk::MouseEvent& event);
    void dispatchHotkey(const std::string& pluginName, const sdk::Uuid& id);
    void dispatchHIDDeviceChanged(sdk::HIDDeviceEvent type, const std::string& pluginName,
                                  const sdk::LumoraHIDDevicePtr& device);
    void dispatchHIDDeviceInputReceived(const std::string& pluginName, const sdk::LumoraHIDDevicePtr& device,
                                        const std::vector<std::uint8_t>& data);

    // Folds a device report into the device list, keeps one record selected and tells every function
    // plug-in. Main queue.
    void mergeDeviceChanges(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                            const std::vector<sdk::LumoraDevicePtr>& removedDevice);

    // Any int as a rotation in 0..359.
    static int normalizedRotation(int degrees);

    const HostServiceParts& parts() const { return parts_; }

private:
    explicit HostService(HostServiceParts parts);

    template <typename Call>
    void forEachFunctionPluginNamed(const std::string& pluginName, Call call);
    LocalNotificationCenter& notificationCenter() const;
    void rotate(std::uint32_t displayID, int degrees, bool chosenByUser);

    HostServiceParts parts_;
    std::mutex rotationLogMutex_;
    std::map<std::uint32_t, std::string> rotationRefusalLogged_;  // by display: what the log last said
};

}  // namespace lumora::app
