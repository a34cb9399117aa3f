#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "chromaset_services.h"
#include "color_calibration_controller.h"
#include "hid_manager.h"
#include "input_report.h"
#include "lumora/contract/bundle.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/observable.h"
#include "lumora/platform/hid_service.h"
#include "osd_control_controller.h"
#include "queue_timer.h"
#include "vcp_manager.h"

namespace lumora::calibration {

// The plug-in's coordinator: the selected monitor, the dial's attach and detach, its input reports as
// typed inputs for the on-screen-display controller, and the take-over of listed monitors' on-screen
// display while the dial is absent. Main queue.
class ChromasetController : public std::enable_shared_from_this<ChromasetController> {
public:
    static std::shared_ptr<ChromasetController> create(sdk::BundlePtr bundle,
                                                       std::weak_ptr<sdk::IMainAppService> host,
                                                       sdk::LoggerPtr logger, ChromasetServices services);

    ChromasetController(sdk::BundlePtr bundle, std::weak_ptr<sdk::IMainAppService> host,
                        sdk::LoggerPtr logger, ChromasetServices services);

    const std::shared_ptr<ColorCalibrationController>& colorKController() const { return colorKController_; }
    const std::shared_ptr<OSDControlController>& osbCtrlController() const { return osbCtrlController_; }
    const std::shared_ptr<HIDManager>& hidManager() const { return hidManager_; }
    const std::shared_ptr<VCPManager>& vcpManager() const { return vcpManager_; }
    const ChromasetServices& services() const { return services_; }
    const sdk::BundlePtr& bundle() const { return bundle_; }

    // The dial is attached and its sideband is open.
    sdk::Published<bool> isDeviceConnected{false};

    void setDevice(sdk::LumoraDevicePtr device);
    const sdk::LumoraDevicePtr& device() const { return device_; }
    void handleHIDDeviceAdded(const sdk::LumoraHIDDevicePtr& device);
    // One dial went; the features go with the last one.
    void handleHIDDeviceRemoved(const sdk::LumoraHIDDevicePtr& device);
    void handleHIDInputReport(const std::vector<std::uint8_t>& report);
    void takeControlIfSupported();
    bool isTakeControlTimerRunning() const { return timer_.isActive(); }

private:
    struct PendingInput {
        InputType type;
        std::vector<std::uint8_t> report;
    };

    void classifyInput(const std::vector<std::uint8_t>& report);
    // Handles the queued press at once and releases it.
    void runPendingAsTap();
    void handleInputValue(InputType type, const std::vector<std::uint8_t>& report);
    void setDeviceConnected(bool connected);
    void updateTakeControlTimer();
    bool isListed() const;
    void enqueueTakeControl();

    sdk::BundlePtr bundle_;
    std::weak_ptr<sdk::IMainAppService> host_;
    sdk::LoggerPtr logger_;
    ChromasetServices services_;
    std::shared_ptr<VCPManager> vcpManager_;
    std::shared_ptr<HIDManager> hidManager_;
    std::shared_ptr<ColorCalibrationController> colorKController_;
    std::shared_ptr<OSDControlController> osbCtrlController_;
    sdk::LumoraDevicePtr device_;
    // The dials set up, as the system knows them: all share the plug-in's one record of the accessory.
    std::vector<std::shared_ptr<platform::HIDDevice>> dials_;
    QueueTimer handleValueTask_;
    std::optional<InputType> lastType_;
    // The press whose first handling is queued, with its report.
    std::optional<PendingInput> pending_;
    QueueTimer timer_;
};

}  // namespace lumora::calibration
