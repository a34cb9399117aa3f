#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumora/contract/function_plugin.h"
#include "shell/controller_services.h"
#include "shell/multi_screen_controller.h"

namespace lumora::multimonitor {

// Builds the root page of the feature; the caller owns the widget. Supplied by the page target, so
// that this class stays free of widgets.
using PageFactory = std::function<QWidget*(const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                                           sdk::ThemeEnvironment& themeProvider, const sdk::BundlePtr& bundle,
                                           const std::shared_ptr<MultiScreenController>& controller)>;

// The multi-monitor tools plug-in: one sidebar feature "MultiScreen" whose page coordinates window
// frames, PIP/PBP and KVM. The host calls every method on the main thread.
class Tessaly : public sdk::IFunctionPlugin {
public:
    static constexpr std::int64_t kPrecedence = 100;
    static constexpr const char* kFeatureName = "MultiScreen";

    // With the services at the program's edge and no page.
    Tessaly(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
            sdk::BundlePtr bundle);
    // With the services and the page a caller chooses (the plug-in file, tests).
    Tessaly(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
            sdk::BundlePtr bundle, ControllerServices services, PageFactory pages);
    ~Tessaly() override;

    const sdk::PluginMetadata& pluginMetadata() const override { return metadata_; }
    std::int64_t precedence() const override { return kPrecedence; }

    std::vector<sdk::FeatureInfo> getFeatures(const sdk::LumoraDevicePtr& device) override;
    QWidget* getFeatureContent(const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                               sdk::ThemeEnvironment& themeProvider) override;
    // Keeps the list of connected monitors that a KVM switch chooses from.
    void notifiedDeviceChanged(const std::vector<sdk::LumoraDevicePtr>& addedDevice,
                               const std::vector<sdk::LumoraDevicePtr>& removedDevice) override;
    void notifiedMouseEventTriggered(sdk::MouseEventType type, const sdk::MouseEvent& event) override;
    void notifiedHotkeyTriggered(const sdk::Uuid& id) override;

    const std::shared_ptr<MultiScreenController>& controller() const { return controller_; }
    // The bundle pages and icons use: the host's, else the packaged one (possibly none).
    const sdk::BundlePtr& resourceBundle() const { return resourceBundle_; }

private:
    sdk::PluginMetadata metadata_;
    sdk::BundlePtr resourceBundle_;
    std::shared_ptr<MultiScreenController> controller_;
    PageFactory pages_;
    platform::NotificationCenter* applicationNotifications_;
    platform::NotificationCenter::ObserverId kvmSwitchObserver_ = 0;
    std::shared_ptr<std::atomic<bool>> monitorWorkStopped_;
};

// The six sidebar images: normal and selected, per look.
std::vector<std::string> sidebarIconNames();

// The bundle a plug-in built with `given` works with: `given`, else the packaged bundle; a missing
// packaged bundle is logged as an error and the plug-in goes on without images.
sdk::BundlePtr chooseResourceBundle(const sdk::BundlePtr& given, const sdk::LoggerPtr& logger);

}  // namespace lumora::multimonitor
