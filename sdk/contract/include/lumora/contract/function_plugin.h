#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumora/contract/feature_info.h"
#include "lumora/contract/hid_device.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/mouse_event.h"
#include "lumora/contract/plugin_metadata.h"
#include "lumora/contract/plugin_services.h"
#include "lumora/contract/uuid.h"

class QWidget;

namespace lumora::sdk {

class ThemeEnvironment;

// A plug-in that offers sidebar features with their pages and receives device, mouse, hotkey and HID
// notifications. The host calls every method on the main thread.
class IFunctionPlugin : public PluginServices {
public:
    virtual const PluginMetadata& pluginMetadata() const = 0;

    virtual BundlePtr bundle() const { return bundle_; }
    virtual void setBundle(BundlePtr bundle) { bundle_ = std::move(bundle); }

    // Sidebar order key, ascending; equal values keep the load order.
    virtual std::int64_t precedence() const = 0;

    // Notifications: the defaults accept and ignore them.
    virtual void notifiedDeviceChanged(const std::vector<LumoraDevicePtr>& addedDevice,
                                       const std::vector<LumoraDevicePtr>& removedDevice) {
        (void)addedDevice;
        (void)removedDevice;
    }
    virtual void notifiedMouseEventTriggered(MouseEventType type, const MouseEvent& event) {
        (void)type;
        (void)event;
    }
    virtual void notifiedHotkeyTriggered(const Uuid& id) { (void)id; }
    virtual void notifiedHIDDeviceChanged(HIDDeviceEvent type, const LumoraHIDDevicePtr& device) {
        (void)type;
        (void)device;
    }
    virtual void notifiedHIDDeviceInputReceived(const LumoraHIDDevicePtr& device,
                                                const std::vector<std::uint8_t>& data) {
        (void)device;
        (void)data;
    }

    // The sidebar entries this plug-in offers for the monitor, possibly none.
    virtual std::vector<FeatureInfo> getFeatures(const LumoraDevicePtr& device) = 0;
    // The page of the chosen entry; the caller owns the widget. The device may be null.
    virtual QWidget* getFeatureContent(const LumoraDevicePtr& device, std::int64_t identifier,
                                       ThemeEnvironment& themeProvider) = 0;

private:
    BundlePtr bundle_;
};

using FunctionPluginPtr = std::shared_ptr<IFunctionPlugin>;

}  // namespace lumora::sdk
