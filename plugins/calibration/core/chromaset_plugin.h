#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "chromaset_controller.h"
#include "chromaset_services.h"
#include "lumora/contract/function_plugin.h"
#include "lumora/contract/plugin_metadata.h"

namespace lumora::calibration {

// What a feature's page is built from; the controller is null before the first feature request.
struct PageRequest {
    ChromasetController* controller;
    sdk::LumoraDevicePtr device;
    std::int64_t identifier;
    sdk::ThemeEnvironment& themeProvider;
    sdk::BundlePtr bundle;  // the host's, as the plug-in holds it (possibly none)
    sdk::BundlePtr resolvedBundle;
    sdk::LoggerPtr logger;
};
// Builds the page of a feature; the caller owns the widget.
using PageFactory = std::function<QWidget*(const PageRequest& request)>;

// The calibration and dial-control plug-in object the host talks to: its two features while the dial
// is connected ("Color Calibration" for monitors with "KR" in the name, "Chromaset Control" for all),
// their pages, and the dial's HID notifications. Main thread.
class ChromasetPlugin : public sdk::IFunctionPlugin {
public:
    // The plug-in of the program, with the pages the plug-in file links; defined by that file.
    static std::shared_ptr<ChromasetPlugin> create(sdk::LoggerPtr logger,
                                                   sdk::EventCollectorPtr eventCollector,
                                                   sdk::MainAppServicePtr host, sdk::BundlePtr bundle);

    // `services` is asked once, when the controller is made; `packagedBundle` stands in for a host
    // that gives no bundle.
    ChromasetPlugin(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, sdk::MainAppServicePtr host,
                    sdk::BundlePtr bundle, std::function<ChromasetServices()> services = programServices,
                    PageFactory pages = nullptr, sdk::BundlePtr packagedBundle = nullptr);

    const sdk::PluginMetadata& pluginMetadata() const override { return metadata_; }
    std::int64_t precedence() const override { return 500; }

    std::vector<sdk::FeatureInfo> getFeatures(const sdk::LumoraDevicePtr& device) override;
    QWidget* getFeatureContent(const sdk::LumoraDevicePtr& device, std::int64_t identifier,
                               sdk::ThemeEnvironment& themeProvider) override;
    void notifiedHIDDeviceChanged(sdk::HIDDeviceEvent type, const sdk::LumoraHIDDevicePtr& device) override;
    void notifiedHIDDeviceInputReceived(const sdk::LumoraHIDDevicePtr& device,
                                        const std::vector<std::uint8_t>& data) override;

    const std::shared_ptr<ChromasetController>& controller() const { return controller_; }
    sdk::BundlePtr resolvedBundle() const { return bundle() ? bundle() : packagedBundle_; }

private:
    sdk::PluginMetadata metadata_;
    std::function<ChromasetServices()> services_;
    PageFactory pages_;
    sdk::BundlePtr packagedBundle_;
    std::shared_ptr<ChromasetController> controller_;
};

// The sidebar icon of a feature word ("color_calibration", "osd_control") in a look, normal or selected.
std::string sidebarIconName(std::string_view prefix, std::string_view feature, bool selected);

}  // namespace lumora::calibration
