#pragma once

#include <memory>
#include <string>

#include "chromaset_services.h"
#include "hid_manager.h"
#include "lumora/contract/bundle.h"
#include "lumora/contract/main_app_service.h"
#include "theme_manager.h"
#include "vcp_manager.h"

namespace lumora::calibration {

// What the two page controllers share: the plug-in's accessory and monitor objects and services, the
// look of the last load, the monitor and its capability string, and the host's busy overlay around
// each read of the monitor. Main queue.
class MonitorPageController {
public:
    ThemeManager theme() const { return theme_; }
    const sdk::BundlePtr& bundle() const { return bundle_; }

protected:
    MonitorPageController(sdk::BundlePtr bundle, sdk::LoggerPtr logger,
                          std::weak_ptr<sdk::IMainAppService> host, std::shared_ptr<HIDManager> hidManager,
                          std::shared_ptr<VCPManager> vcpManager, const ChromasetServices& services);
    ~MonitorPageController() = default;

    // A load in `theme` begins: the busy overlay is shown; returns the data folder of the capability cache.
    std::string beginMonitorRead(ThemeManager theme);
    void endMonitorRead() const;

    sdk::BundlePtr bundle_;
    sdk::LoggerPtr logger_;
    std::weak_ptr<sdk::IMainAppService> host_;
    std::shared_ptr<HIDManager> hidManager_;
    std::shared_ptr<VCPManager> vcpManager_;
    ChromasetServices services_;
    ThemeManager theme_ = ThemeManager::Velmor;
    sdk::LumoraDevicePtr device_;
    std::string deviceCapabilities_;
};

}  // namespace lumora::calibration
