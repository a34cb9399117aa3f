#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chromaset_services.h"
#include "hid_manager.h"
#include "lumora/contract/bundle.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/observable.h"
#include "mode.h"
#include "monitor_page_controller.h"
#include "vcp_manager.h"

namespace lumora::calibration {

// The model of the colour-calibration page: the monitor's calibratable modes, the chosen one, and the
// start of the calibration application. Main queue; the monitor exchanges and the start run on the
// plug-in's monitor queue.
class ColorCalibrationController : public MonitorPageController,
                                   public std::enable_shared_from_this<ColorCalibrationController> {
public:
    ColorCalibrationController(sdk::BundlePtr bundle, sdk::LoggerPtr logger,
                               std::weak_ptr<sdk::IMainAppService> host,
                               std::shared_ptr<HIDManager> hidManager, std::shared_ptr<VCPManager> vcpManager,
                               const ChromasetServices& services);

    sdk::Published<bool> isDeviceConnected{true};
    sdk::Published<bool> isInitUserConfigCompleted{false};
    sdk::Published<bool> isEnableDownload{false};
    sdk::Published<std::vector<Mode>> calibrationModes;
    sdk::Published<int> selectedItem{-1};

    const sdk::LumoraDevicePtr& device() const { return device_; }
    // Another monitor: the choice is dropped, since modes past the five defaults differ per monitor.
    void setDevice(sdk::LumoraDevicePtr device);

    // Reads the capability string and rebuilds the modes, with the host's busy overlay meanwhile.
    void loadCapabilities(ThemeManager theme);
    std::vector<std::string> parseCapabilityCodes() const;
    void buildCalibrationModes();
    bool isCalibrationAppInstalled() const;
    // Preset, take control, then the start with ["-m", name, "-d", display, "-g", gamut]; nothing
    // without a monitor or a chosen mode.
    void startCalibration();
};

// The five gamut modes every monitor offers, in page order.
std::vector<Mode> defaultCalibrationModes();

}  // namespace lumora::calibration
