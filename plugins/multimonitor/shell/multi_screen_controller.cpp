/*
 * Keeps the three mode controllers, the shared configuration file and the selected monitor in
 * step. Choosing a monitor hands it to each controller and starts a load. Loads and saves work on
 * the configuration queue and capability reads on the monitor queue; each posts its result back to
 * the main queue, where the state changes. Tasks hold the controller weakly, and a turn counter
 * and a device comparison discard outdated results. `stored_`, renewed by each applied load and
 * successful save, is what the next save is compared with.
 */
#include "shell/multi_screen_controller.h"

#include <algorithm>
#include <cctype>

#include "lumora/contract/device_titles.h"
#include "lumora/platform/serial_queue.h"
#include "shell/capability_parser.h"
#include "shell/text_match.h"

namespace lumora::multimonitor {

bool isGlassesDisplay(const std::string& deviceName) { return containsIgnoringCase(deviceName, "K7"); }

std::shared_ptr<MultiScreenController> MultiScreenController::create(ControllerServices services,
                                                                     ConfigFileWriter writer) {
    // `make_shared` cannot reach the private constructor. The object must be owned by a shared
    // pointer, as otherwise `weak_from_this` would be empty and the results of loads and refreshes
    // would be dropped.
    return std::shared_ptr<MultiScreenController>(
        new MultiScreenController(std::move(services), std::move(writer)));
}

// The controllers are declared before `services_`, so they are initialised first and copy
// `services` before it is moved from. Declaring `services_` ahead of them would hand them emptied
// services.
MultiScreenController::MultiScreenController(ControllerServices services, ConfigFileWriter writer)
    : multiFrameController(std::make_shared<MultiFrameController>(services)),
      pippbpController(std::make_shared<PIPPBPController>(services)),
      kvmController(std::make_shared<KVMController>(services)),
      services_(std::move(services)),
      writer_(std::move(writer)) {
    // The page's notes name the monitor as the monitor list does, among the monitors connected now.
    pippbpController->titleOf = [kvm = std::weak_ptr<KVMController>(kvmController)](
                                    const sdk::LumoraDevice& device) {
        // Held weakly, so the callback does not prolong the KVM controller's life; once that is
        // gone the title is worked out with no other monitors.
        const auto held = kvm.lock();
        return sdk::deviceTitle(device, held ? held->connectedDevices : std::vector<sdk::LumoraDevicePtr>{});
    };
}

// The load finishes later, so until `applyLoad` runs the controllers pair the new monitor with
// their previous values. Capabilities are not refreshed here; that is a separate call.
void MultiScreenController::setDevice(sdk::LumoraDevicePtr device) {
    device_ = device;
    multiFrameController->device = device;
    pippbpController->device = device;
    kvmController->device = device;
    loadUserConfig();
}

platform::DispatchQueue& MultiScreenController::configQueue() {
    if (services_.configQueue) return *services_.configQueue;
    // Made once and kept, so that loads and saves share one serial queue. `lastRead_` has no lock
    // and relies on this order.
    if (!configQueue_) configQueue_ = std::make_shared<platform::SerialQueue>("Tessaly.config");
    return *configQueue_;
}

void MultiScreenController::loadUserConfig() {
    const std::uint64_t turn = ++fileTurns_;
    // Asked for here, on the main queue, so that the task does not call the host from another
    // thread.
    const std::string dataFolder = services_.dataFolder();
    configQueue().post([weak = weak_from_this(), services = services_.forMonitorTask(), lastRead = lastRead_,
                        dataFolder, turn] {
        // Never on the main queue: a file of megabytes, or one on a slow disk, would hold the window.
        ConfigLoad load;
        if (!dataFolder.empty()) {
            const auto file = configFilePath(dataFolder);
            const auto stamp = platform::fileStampOf(file);
            // A missing file has no stamp and is therefore looked for again each time. Only the
            // reading is reused: findings of the earlier read are not logged twice, but refused
            // values are, as their reasons belong to the reading.
            if (*lastRead && (*lastRead)->file == file && stamp && (*lastRead)->stamp == stamp) {
                load.reading = (*lastRead)->load.reading;  // the same bytes: what their read found
            } else {
                // When the read gives no values, the stamp is taken afterwards instead: the read
                // may have set a damaged file aside, and the earlier stamp would describe a file
                // no longer there.
                load = loadConfigFile(dataFolder, services.clockOrSystem());
                // Stamped before the read: a file replaced meanwhile is read again next time.
                *lastRead = ConfigFileRead{file, load.reading ? stamp : platform::fileStampOf(file), load};
            }
        }
        services.postMain([weak, load = std::move(load), turn] {
            const auto self = weak.lock();
            // With two quick changes of monitor, the loads take turns 1 and 2; when the first
            // lands the counter is already 2, so only the second is applied.
            if (self && self->fileTurns_ == turn) self->applyLoad(load);
        });
    });
}

void MultiScreenController::applyLoad(const ConfigLoad& load) {
    const std::string prefix = std::string(kLogPrefix) + "loadUserConfig: ";
    for (const auto& finding : load.findings) {
        services_.logError(prefix + finding);
    }
    if (load.reading) {
        for (const auto& reason : load.reading->reasons) {
            services_.logWarning(prefix + "refused " + reason + ", use its default");
        }
        const MultiScreenConfig& config = load.reading->config;
        services_.logInformation(prefix + describeConfig(config));
        multiFrameController->setUserConfig(config.multi_frame);
        pippbpController->userConfig = config.pip_pbp;
        pippbpController->isPIPPBPEnable = config.pip_pbp.enable;
        pippbpController->selectedItem = config.pip_pbp.selected_items;
        kvmController->setUserConfig(config.kvm.nimble_kvm, config.kvm.hotkey, config.kvm.monitor,
                                     config.kvm.nimble_kvm_monitors);
    } else {
        // No reading and no findings means there was no file, or no data folder; with findings,
        // the errors logged above already tell why the defaults are used.
        services_.logInformation(prefix + (load.findings.empty() ? "Not found config file, use default config"
                                                                 : "use default config"));
        multiFrameController->setUserConfig(std::nullopt);
        pippbpController->userConfig.reset();
        kvmController->setUserConfig(std::nullopt, 0);
    }
    // Read back from the controllers, so it must follow the hand-over: it records what they hold
    // now, and a later save sees only changes made after this point. The signal comes last so that
    // listeners find all three updated.
    stored_ = committedConfig();
    userConfigLoaded.emit();
}

MultiScreenConfig MultiScreenController::committedConfig() const {
    MultiScreenConfig config;
    config.multi_frame = {multiFrameController->isMultiFrameEnable,
                          multiFrameController->selectedLayoutItems};
    config.pip_pbp = {pippbpController->isPIPPBPEnable, pippbpController->selectedItem};
    config.kvm = {kvmController->nimbleKVM().nimble_kvm, kvmController->kvmHotkey().rawValue,
                  kvmController->kvmMonitor(), kvmController->nimbleKVM().nimble_kvm_monitors};
    return config;
}

void MultiScreenController::saveUserConfig(std::function<void(bool saved)> done) {
    // Makes any load still under way outdated, so that it cannot put older values over the ones
    // being saved.
    ++fileTurns_;
    // The three commits must precede `committedConfig`; otherwise the snapshot, and the list of
    // changed members made from it, would lack the latest edits.
    multiFrameController->applyUserConfig();
    pippbpController->applyUserConfig();
    kvmController->applyUserConfig();
    const MultiScreenConfig config = committedConfig();
    // Merged into the file on the configuration queue, under its lock: reading what is on disk there
    // would hold the window.
    configQueue().post([weak = weak_from_this(), services = services_.forMonitorTask(), writer = writer_,
                        lastRead = lastRead_, members = changedMembers(stored_, config), config,
                        dataFolder = services_.dataFolder(), done = std::move(done)]() mutable {
        std::vector<std::string> findings;
        // What this save leaves in the file is what a later load takes, without reading it again:
        // stamped under the file's lock, before another writer's turn.
        std::optional<platform::FileStamp> written;
        const auto message = writeUserConfig(
            config, members, dataFolder, services.clockOrSystem(), findings,
            [&writer, &written](const std::filesystem::path& target, const std::string& contents) {
                // An empty writer means the normal atomic write. A writer passed to `create` takes
                // its place, but the stamp is taken the same way after either.
                const bool wrote =
                    writer ? writer(target, contents) : platform::writeFileAtomically(target, contents);
                if (wrote) written = platform::fileStampOf(target);
                return wrote;
            });
        // The text after the message's first line is decoded as the file's contents. Without a
        // successful write there is no stamp, and the remembered read stays as it was; a later
        // load then compares the file's stamp with that one.
        if (message && written) {
            *lastRead =
                ConfigFileRead{configFilePath(dataFolder), *written,
                               ConfigLoad{decodeConfig(message->substr(message->find('\n') + 1)), {}}};
        }
        services.postMain(
            [weak, services, findings = std::move(findings), message, config, done = std::move(done)] {
                for (const auto& finding : findings) {
                    services.logError(std::string(kLogPrefix) + "saveUserConfig: " + finding);
                }
                // The controller may be gone by now. Logging and `done` do not depend on it, so
                // the caller still hears the outcome; only `stored_` needs it.
                const auto self = weak.lock();
                if (!message) {
                    services.logError(std::string(kLogPrefix) + "saveUserConfig: Save config failed");
                } else {
                    // Changed only on success: after a failed save the same differences are found
                    // again, so the next save includes them.
                    if (self) self->stored_ = config;
                    services.logInformation(std::string(kLogPrefix) + "saveUserConfig: " + *message);
                }
                if (done) done(message.has_value());
            });
    });
}

void MultiScreenController::refreshCapabilities() {
    if (!device_) {
        return;
    }
    // Cleared before the checks below, so a monitor without a handle, or the glasses, does not
    // keep the previous monitor's tabs. Those early returns do not emit `capabilitiesRefreshed`.
    kvmSupportNimbleKVM = false;
    isPIPPBPSupported.set(false);
    isKVMSupported.set(false);
    if (!device_->handle() || isGlassesDisplay(device_->deviceName())) {
        return;
    }
    services_.showBusyView(true);
    std::weak_ptr<MultiScreenController> weak = weak_from_this();
    // The task owns the device it reads from, which keeps it alive if another is selected
    // meanwhile and lets the result be matched to it.
    services_.postMonitor([weak, services = services_.forMonitorTask(), readFor = device_,
                           dataFolder = services_.dataFolder()] {
        const std::string capabilities =
            services.vcpAPI->GetCapabilitiesString(*readFor, dataFolder, services.logger.get());
        services.postMain([weak, services, readFor, capabilities] {
            if (auto self = weak.lock()) {
                self->applyCapabilities(readFor, capabilities);
            }
            // Every refresh that showed the overlay hides it once, whether its result was used or not.
            services.showBusyView(false);
        });
    });
}

// The devices are compared by value, not by pointer, so a result still counts when the same
// monitor has been set again as a new object.
void MultiScreenController::applyCapabilities(const sdk::LumoraDevicePtr& readFor,
                                              const std::string& capabilities) {
    // The monitor read for is no longer the selected one: its offers would show on the wrong page.
    if (!device_ || !(*device_ == *readFor)) {
        return;
    }
    // Stored first because both parse methods read this member instead of taking the string as an
    // argument.
    deviceCapabilities = capabilities;
    parsePIPPBPCapability();
    parseKVMCapability();
    capabilitiesRefreshed.emit();
}

// Only ever turns the support flag on; turning it off is left to `refreshCapabilities`. The modes
// are cleared at once, so an earlier monitor's layouts do not remain.
void MultiScreenController::parsePIPPBPCapability() {
    pippbpSupportedModes.clear();
    if (!deviceCapabilities) {
        return;
    }
    // The qualifier is needed: the member function of the same name hides the free parser.
    const auto offer = multimonitor::parsePIPPBPCapability(*deviceCapabilities);
    // Set before the flag, so that an observer of `isPIPPBPSupported` already finds the new
    // layouts.
    pippbpSupportedModes = offer.modes;
    if (offer.supported) {
        isPIPPBPSupported.set(true);
    }
}

void MultiScreenController::parseKVMCapability() {
    if (!deviceCapabilities) {
        return;
    }
    const auto offer = multimonitor::parseKVMCapability(*deviceCapabilities);
    if (offer.supported) {
        // Same order as for PIP/PBP: the detail is in place before the published flag changes.
        // Without support it keeps the false set by the refresh.
        kvmSupportNimbleKVM = offer.nimbleKVM;
        isKVMSupported.set(true);
    }
}

}  // namespace lumora::multimonitor
