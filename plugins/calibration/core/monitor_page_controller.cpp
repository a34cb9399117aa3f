/*
 * Keeps the look of the current load and brackets a read of the monitor with the host's busy
 * overlay. A begin that showed the overlay needs its end, also when the result is dropped. The
 * host is held weakly and looked up anew at each step.
 */
#include "monitor_page_controller.h"

namespace lumora::calibration {

MonitorPageController::MonitorPageController(sdk::BundlePtr bundle, sdk::LoggerPtr logger,
                                             std::weak_ptr<sdk::IMainAppService> host,
                                             std::shared_ptr<HIDManager> hidManager,
                                             std::shared_ptr<VCPManager> vcpManager,
                                             const ChromasetServices& services)
    : bundle_(std::move(bundle)),
      logger_(std::move(logger)),
      host_(std::move(host)),
      hidManager_(std::move(hidManager)),
      vcpManager_(std::move(vcpManager)),
      services_(services) {}

std::string MonitorPageController::beginMonitorRead(ThemeManager theme) {
    // Stored before the host is looked up, so the look changes even when the returned folder is
    // empty.
    theme_ = theme;
    const auto host = host_.lock();
    if (!host) {
        return {};
    }
    host->showBusyView(true);
    return host->dataFolder();
}

void MonitorPageController::endMonitorRead() const {
    if (const auto host = host_.lock()) {
        host->showBusyView(false);
    }
}

}  // namespace lumora::calibration
