#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frames/multi_frame_controller.h"
#include "kvm/kvm_controller.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/observable.h"
#include "pippbp/pippbp_controller.h"
#include "shell/controller_services.h"
#include "shell/multiscreen_config.h"

namespace lumora::multimonitor {

// The plug-in's coordinator: owns the three mode controllers, hands them the selected monitor, loads
// and saves the shared configuration file and learns from the capability string which modes the
// monitor offers. Main queue; the capability read runs on the monitor queue.
class MultiScreenController : public std::enable_shared_from_this<MultiScreenController> {
public:
    static std::shared_ptr<MultiScreenController> create(ControllerServices services,
                                                         ConfigFileWriter writer = {});

    const std::shared_ptr<MultiFrameController> multiFrameController;
    const std::shared_ptr<PIPPBPController> pippbpController;
    const std::shared_ptr<KVMController> kvmController;

    sdk::Published<bool> isUserConfigChanged{false};
    sdk::Published<bool> isMultiFrameSuppoted{true};
    sdk::Published<bool> isPIPPBPSupported{false};
    sdk::Published<bool> isKVMSupported{false};

    std::optional<std::string> deviceCapabilities;
    std::vector<std::int64_t> pippbpSupportedModes;
    bool kvmSupportNimbleKVM = false;

    const sdk::LumoraDevicePtr& device() const { return device_; }
    const ControllerServices& services() const { return services_; }

    // Stores the monitor in every controller and reloads the file. Reads nothing from the monitor.
    void setDevice(sdk::LumoraDevicePtr device);
    // Reads the file and hands each controller its section; a damaged file is kept aside and a bad value
    // refused on its own, each with a log line.
    void loadUserConfig();
    // Commits every controller's changes and merges the values that changed since the load or the last
    // save into the file as it is on disk; true when the file was written.
    bool saveUserConfig();
    // Hides the PIP/PBP and KVM tabs, then reads the capability string (not for a monitor without a
    // handle or the glasses) and shows what it offers. A result is dropped when another monitor was
    // set meanwhile.
    void refreshCapabilities();
    void parsePIPPBPCapability();
    void parseKVMCapability();

    // Emitted on the main queue when a capability refresh has applied its result.
    sdk::Signal<> capabilitiesRefreshed;

private:
    MultiScreenController(ControllerServices services, ConfigFileWriter writer);
    void applyCapabilities(const sdk::LumoraDevicePtr& readFor, const std::string& capabilities);
    // The controllers' committed values as the file stores them.
    MultiScreenConfig committedConfig() const;

    ControllerServices services_;
    ConfigFileWriter writer_;
    sdk::LumoraDevicePtr device_;
    // What this process last read from or wrote to the file: a save writes only what differs from it,
    // so another process's changes to the other values stay.
    MultiScreenConfig stored_ = defaultConfig();
};

// True for the glasses' display, which is listed like a monitor: "K7" anywhere in the name, any case.
bool isGlassesDisplay(const std::string& deviceName);

}  // namespace lumora::multimonitor
