#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frames/multi_frame_controller.h"
#include "kvm/kvm_controller.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/observable.h"
#include "lumora/platform/shared_file.h"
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

    // Stores the monitor in every controller and loads the file again. Reads nothing from the monitor.
    void setDevice(sdk::LumoraDevicePtr device);
    // Has the file read on the configuration queue and, back on the main queue, hands each controller
    // its section (userConfigLoaded then); a damaged file is kept aside and a bad value refused on its
    // own, each with a log line. The file's bytes are read once, and again only once another process
    // replaced it: a later load takes what the last read found. A load that lands after a save asked
    // for later is dropped, as the save holds the newer values.
    void loadUserConfig();
    // Commits every controller's changes and, on the configuration queue, merges the values that changed
    // since the load or the last save into the file as it is on disk; `done` (may be empty) hears on the
    // main queue whether the file was written.
    void saveUserConfig(std::function<void(bool saved)> done = {});
    // Hides the PIP/PBP and KVM tabs, then reads the capability string (not for a monitor without a
    // handle or the glasses) and shows what it offers. A result is dropped when another monitor was
    // set meanwhile.
    void refreshCapabilities();
    void parsePIPPBPCapability();
    void parseKVMCapability();

    // Emitted on the main queue when a capability refresh has applied its result.
    sdk::Signal<> capabilitiesRefreshed;
    // Emitted on the main queue when a load has handed the controllers the file's values.
    sdk::Signal<> userConfigLoaded;

private:
    MultiScreenController(ControllerServices services, ConfigFileWriter writer);
    void applyCapabilities(const sdk::LumoraDevicePtr& readFor, const std::string& capabilities);
    // The controllers' committed values as the file stores them.
    MultiScreenConfig committedConfig() const;
    void applyLoad(const ConfigLoad& load);
    platform::DispatchQueue& configQueue();

    // What the configuration queue last read: touched on that queue only.
    struct ConfigFileRead {
        std::filesystem::path file;
        std::optional<platform::FileStamp> stamp;
        ConfigLoad load;
    };

    ControllerServices services_;
    ConfigFileWriter writer_;
    sdk::LumoraDevicePtr device_;
    // What this process last read from or wrote to the file: a save writes only what differs from it,
    // so another process's changes to the other values stay.
    MultiScreenConfig stored_ = defaultConfig();
    std::shared_ptr<platform::DispatchQueue> configQueue_;
    std::shared_ptr<std::optional<ConfigFileRead>> lastRead_ =
        std::make_shared<std::optional<ConfigFileRead>>();
    // Counts the loads and saves asked for: a load applies only when none came after it.
    std::uint64_t fileTurns_ = 0;
};

// True for the glasses' display, which is listed like a monitor: "K7" anywhere in the name, any case.
bool isGlassesDisplay(const std::string& deviceName);

}  // namespace lumora::multimonitor
