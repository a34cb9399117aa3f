#pragma once

#include <functional>
#include <memory>

#include "lumora/contract/bundle.h"
#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/observable.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/clock.h"
#include "model/busy_overlay.h"
#include "model/capability_parser.h"
#include "model/compare_settings.h"
#include "model/picture_reading.h"
#include "model/picture_settings.h"

namespace lumora::presets {

class MonitorWorkQueue;
class PelloraContext;

// The main picture page without its widgets: what it reads and shows when it appears, Reset and
// Compare. Its DDC/CI exchanges run on the plug-in's monitor queue, their results on the main queue,
// where every method is called; results that arrive after the controller is gone are dropped, and
// the busy overlay its load or Reset raised ends with the controller.
class PicturePageController {
public:
    using SeriesCheck = std::function<bool(std::uint32_t monitorSupportValue)>;

    // `isMakersSeries` judges the monitor's VCP 0xEF value (default: the product settings' codes).
    PicturePageController(std::shared_ptr<PelloraContext> context, MonitorWorkQueue& work,
                          sdk::LumoraDevicePtr device, sdk::MainAppServicePtr host, sdk::LoggerPtr logger,
                          sdk::BundlePtr bundle, platform::Clock& clock = platform::systemClock(),
                          SeriesCheck isMakersSeries = {});

    TavoUIModeControlSettings& settings() { return settings_; }
    sdk::ProductLine deviceSeries() const { return deviceSeries_; }

    // The page title and the label of its mode row ("" where the line shows none).
    static const char* pageTitle(sdk::ProductLine line);
    static const char* modeRowLabel(sdk::ProductLine line);

    // The "Functionality Restricted" popup: raised when the monitor fails the support check.
    sdk::Published<bool> showPopup{false};
    // False until a load completes; the page shows its busy state meanwhile.
    sdk::Published<bool> isLoaded{false};

    void appear();
    void reset();
    // One compare per hold: a second press before the release does nothing. The model swaps at once;
    // the writes run on the monitor queue.
    void comparePressed();
    void compareReleased();

private:
    // What the load of the page's monitor found, handed from the monitor queue to the main queue.
    struct PageLoad {
        vcpParameterValue reading;
        VCPCodeMap vcpCodes;
        ListedCodes listed;
        bool capabilitiesWhole = true;
    };

    void applyLoaded(PageLoad load);
    void updateVisibilityForLine(sdk::ProductLine line);
    void updateVelmorSubModeFlags();
    void writeCompareOnMonitorQueue(std::vector<CompareWrite> writes) const;

    std::shared_ptr<PelloraContext> context_;
    MonitorWorkQueue& work_;
    sdk::LumoraDevicePtr device_;
    sdk::MainAppServicePtr host_;
    sdk::LoggerPtr logger_;
    sdk::BundlePtr bundle_;
    platform::Clock& clock_;
    SeriesCheck isMakersSeries_;
    sdk::ProductLine deviceSeries_;
    TavoUIModeControlSettings settings_;
    // The codes of this page's monitor from its load (main thread): the context's are the last
    // monitor's that any page loaded.
    VCPCodeMap vcpCodes_;
    bool isPress_ = false;
    PageBusy busy_;
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace lumora::presets
