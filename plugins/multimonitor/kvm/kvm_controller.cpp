#include "kvm/kvm_controller.h"

#include "lumora/contract/device_titles.h"
#include "lumora/monitor/vcp_retry.h"
#include "shell/capability_parser.h"
#include "shell/multi_screen_controller.h"

namespace lumora::multimonitor {

namespace {

constexpr int kKvmRetryLimit = 10;
constexpr const char* kDisplayIdKey = "DisplayId";

// A connected monitor as a switch task needs it: its record, handle and identity.
struct SwitchCandidate {
    sdk::LumoraDevicePtr device;
    KVMMonitor identity;
    std::string title;
};

constexpr const char* kJoinedPrefix = "Joined the switch in progress: ";

// Reads VCP 0xF3 of the chosen monitor and writes the other source: the outcome in words.
// `name` is the monitor as its row in the monitor list names it.
KVMSwitchOutcome flipSource(const sdk::LumoraDevice& device, const std::string& name, sdk::VCPAPI& vcpAPI,
                            sdk::ILogger* logger) {
    const double mode = readKVMMode(device.handle(), vcpAPI, logger);
    if (mode < 0) {
        return {false, name + " did not answer"};
    }
    KVMMode next = KVMMode::sourceA;
    if (mode == static_cast<double>(KVMMode::sourceA)) {
        next = KVMMode::sourceB;
    } else if (mode == static_cast<double>(KVMMode::sourceB)) {
        next = KVMMode::sourceA;
    } else if (mode == static_cast<double>(KVMMode::nimble)) {
        return {false, name + " switches by itself: Nimble KVM is on"};
    } else {
        return {false, name + " reports KVM mode " + std::to_string(static_cast<long long>(mode)) +
                           ", so it was left as it is"};
    }
    const bool written = sdk::SetVCPValueChecked(
        device.handle(), kKvmRetryLimit,
        [&vcpAPI](const sdk::MonitorHandle& h, std::uint32_t value) { return vcpAPI.SetKVMMode(h, value); },
        static_cast<std::uint32_t>(next), logger, "Set KVM Mode");
    if (!written) {
        return {false, name + " did not answer"};
    }
    return {true, name + " switched to source " + (next == KVMMode::sourceB ? "B" : "A")};
}

}  // namespace

KVMMonitor kvmMonitorOf(const sdk::LumoraDevice& device) {
    KVMMonitor identity{device.serialNumber(), device.deviceName(), std::nullopt};
    const auto found = device.deviceInformation().find(kDisplayIdKey);
    if (found != device.deviceInformation().end()) {
        try {
            identity.display = std::stoll(found->second);
        } catch (const std::exception&) {
            // Not a number: the identity goes without its hint.
        }
    }
    return identity;
}

std::optional<std::size_t> chooseKVMMonitor(const std::optional<KVMMonitor>& stored,
                                            const std::vector<KVMMonitor>& connected,
                                            const std::function<bool(std::size_t)>& offersKVM) {
    if (stored) {
        std::optional<std::size_t> match;
        for (std::size_t i = 0; i < connected.size(); ++i) {
            const KVMMonitor& candidate = connected[i];
            if (!sameKVMMonitor(*stored, candidate)) continue;
            if (!match || candidate.display == stored->display) match = i;
            if (candidate.display == stored->display) break;
        }
        if (match) return match;
    }
    std::optional<std::size_t> offering;
    for (std::size_t i = 0; i < connected.size(); ++i) {
        if (!offersKVM(i)) continue;
        if (!stored) return i;    // a hotkey of a file that names no monitor: the first with KVM
        if (offering) return {};  // the hotkey's monitor is gone and two others could be meant
        offering = i;
    }
    return offering;
}

double readKVMMode(const sdk::MonitorHandle& handle, sdk::VCPAPI& vcpAPI, sdk::ILogger* logger) {
    double result = -1.0;
    if (!handle) {
        return result;
    }
    sdk::GetVCPValue(
        handle, kKvmRetryLimit,
        [&vcpAPI](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
            return vcpAPI.GetKVMMode(h, current, max);
        },
        [&result](double current) { result = current; }, [](double) {}, logger, "Get KVM Mode");
    return result;
}

KVMController::KVMController(ControllerServices services)
    : desktopShortcut(std::make_shared<KVMDesktopShortcut>(services)),
      globalShortcut(std::make_shared<KVMGlobalShortcut>(services,
                                                         [this] {
                                                             // Runs on the main queue while the controller
                                                             // lives: the controller owns the binder's holder.
                                                             switchSource();
                                                         })),
      services_(std::move(services)) {
    if (services_.hotkeyAPI) {
        // The connection goes with the controller, before the manager (the process's, or a test's
        // that outlives it).
        refusalsWatched_ = services_.hotkeyAPI->manager().refusals.observe(
            [this](const std::vector<sdk::HotkeyRefusal>& refusals) { hotkeysRefused(refusals); });
    }
}

void KVMController::hotkeysRefused(const std::vector<sdk::HotkeyRefusal>& refusals) {
    using Phase = KVMGlobalShortcutState::Phase;
    if (globalShortcut->available()) return;  // the desktop's binder answers for itself
    for (const auto& refusal : refusals) {
        if (refusal.plugin == kPluginName && nimbleKVMID_ && refusal.id == *nimbleKVMID_) {
            services_.logWarning(std::string(kLogPrefix) + "KVM switch hotkey " + kvmHotkey_.description() +
                                 " was refused: " + refusal.why);
            globalShortcut->state.set({Phase::refused, {}, refusal.why});
            return;
        }
    }
    if (globalShortcut->state.get().phase == Phase::refused) globalShortcut->state.set({});
}

void KVMController::setUserConfig(std::optional<bool> enable, std::int64_t hotkey,
                                  std::optional<KVMMonitor> monitor,
                                  std::vector<NimbleKVMMonitor> nimbleMonitors) {
    const KVMHotkey stored = KVMHotkey::fromStored(hotkey);
    userConfig_ = enable ? std::optional<KVM>(KVM{*enable, stored.rawValue, monitor, nimbleMonitors})
                         : std::nullopt;
    if (enable) {
        nimbleKVM_ = {*enable, 0, std::nullopt, std::move(nimbleMonitors)};
        kvmHotkey_ = stored;
        kvmMonitor_ = std::move(monitor);
    }
    // Automatic switching is the shown monitor's own.
    isKVMEnable_ = device ? nimbleKVMFor(nimbleKVM_, kvmMonitorOf(*device)) : nimbleKVM_.nimble_kvm;
    globalShortcut->bind(isKVMEnable_ ? KVMHotkey{} : kvmHotkey_);
    // The file may have changed since the registration was made (by hand, or another process's
    // merge): what is registered follows the committed choice, or the page would show keys that do
    // not switch and keys would switch that the page does not show.
    if (isKVMEnable_ || kvmHotkey_.isEmpty()) {
        if (loadRegisteredHotkey()) {
            removeRegistration();
        }
        return;
    }
    if (!loadRegisteredHotkey()) {
        addRegistration();
    } else if (!registeredHotkeyActsAs(kvmHotkey_)) {
        editRegistration();
    }
}

bool KVMController::registeredHotkeyActsAs(KVMHotkey hotkey) const {
    try {
        const auto table = services_.hotkeyAPI->getHotkey(kPluginName);
        const auto found = nimbleKVMID_ ? table.find(*nimbleKVMID_) : table.end();
        if (found == table.end()) {
            return false;
        }
        const sdk::Hotkey wanted = hotkeyRecord(hotkey);
        return found->second.keys == wanted.keys && found->second.modifiers == wanted.modifiers;
    } catch (const sdk::HotkeyError&) {
        return false;
    }
}

bool KVMController::loadRegisteredHotkey() {
    try {
        const auto table = services_.hotkeyAPI->getHotkey(kPluginName);
        if (table.empty()) {
            nimbleKVMID_.reset();
            return false;
        }
        nimbleKVMID_ = table.begin()->first;
        return true;
    } catch (const sdk::HotkeyError&) {
        nimbleKVMID_.reset();  // the service knows no hotkey of this plug-in
        return false;
    }
}

void KVMController::applyUserConfig() {
    if (!isUserConfigChanged) {
        return;
    }
    isKVMEnable_ = tempIsKVMEnable.get();
    kvmHotkey_ = tempHotkey.get();
    if (device) {
        kvmMonitor_ = kvmMonitorOf(*device);  // the hotkey switches the monitor whose page set it
        setNimbleKVMFor(nimbleKVM_, *kvmMonitor_, isKVMEnable_);
    }
    if (isKVMEnable_) {
        removeRegistration();
        writeKVMMode(KVMMode::nimble);
    } else if (kvmHotkey_.isEmpty()) {
        removeRegistration();
        writeKVMMode(KVMMode::sourceA);
    } else {
        if (nimbleKVMID_) {
            editRegistration();
        } else {
            addRegistration();
        }
        writeKVMMode(KVMMode::sourceA);
    }
    globalShortcut->bind(isKVMEnable_ ? KVMHotkey{} : kvmHotkey_, true);
    isUserConfigChanged = false;
}

void KVMController::hotkeyTriggered(const sdk::Uuid& id) {
    if (!nimbleKVMID_ || *nimbleKVMID_ != id) {
        return;
    }
    switchSource();
}

void KVMController::switchSource(KVMSwitchDone done) {
    if (done) switchWaiters_.push_back({std::move(done), switchQueued_});
    if (switchQueued_) {
        return;  // joins the switch already queued: a burst of requests switches once
    }
    switchQueued_ = true;
    std::vector<SwitchCandidate> candidates;
    const auto titles = sdk::deviceTitles(connectedDevices);
    for (std::size_t i = 0; i < connectedDevices.size(); ++i) {
        const auto& connected = connectedDevices[i];
        if (connected && connected->handle() && !isGlassesDisplay(connected->deviceName())) {
            candidates.push_back({connected, kvmMonitorOf(*connected), titles[i]});
        }
    }
    std::weak_ptr<KVMController> weak = weak_from_this();
    // The choice and the read and write stay one unit on the monitor queue, behind any apply posted
    // before; the capability strings come from the cache after their first read.
    services_.postMonitor([weak, services = services_.forMonitorTask(), stored = kvmMonitor_,
                           candidates = std::move(candidates), dataFolder = services_.dataFolder()] {
        std::vector<KVMMonitor> identities;
        for (const auto& candidate : candidates) identities.push_back(candidate.identity);
        const auto chosen = chooseKVMMonitor(stored, identities, [&](std::size_t i) {
            const std::string capabilities = services.vcpAPI->GetCapabilitiesString(
                *candidates[i].device, dataFolder, services.logger.get());
            return parseKVMCapability(capabilities).supported;
        });
        const KVMSwitchOutcome outcome =
            chosen ? flipSource(*candidates[*chosen].device, candidates[*chosen].title, *services.vcpAPI,
                                services.logger.get())
                   : KVMSwitchOutcome{false, "no monitor with KVM is connected"};
        services.postMain([weak, services, outcome] {
            services.logInformation(std::string(kLogPrefix) + "KVM switch: " + outcome.text);
            if (auto self = weak.lock()) {
                self->switchQueued_ = false;
                for (auto& waiter : std::exchange(self->switchWaiters_, {})) {
                    // A request that came while the switch was queued is told so: it did not switch again.
                    waiter.done(waiter.joined ? KVMSwitchOutcome{outcome.switched, kJoinedPrefix + outcome.text}
                                              : outcome);
                }
            }
        });
    });
}

double KVMController::getKVMMode() const {
    if (!device) {
        return -1.0;
    }
    return readKVMMode(device->handle(), *services_.vcpAPI, services_.logger.get());
}

void KVMController::writeKVMMode(KVMMode mode) {
    if (!device || !device->handle()) {
        return;
    }
    services_.postMonitor([handle = device->handle(), vcpAPI = services_.vcpAPI, logger = services_.logger,
                           value = static_cast<std::uint32_t>(mode)] {
        sdk::SetVCPValue(
            handle, kKvmRetryLimit,
            [&vcpAPI](const sdk::MonitorHandle& h, std::uint32_t v) { return vcpAPI->SetKVMMode(h, v); },
            value, logger.get(), "Set KVM Mode");
    });
}

void KVMController::removeRegistration() {
    if (!nimbleKVMID_) {
        return;
    }
    try {
        services_.hotkeyAPI->removeHokey(*nimbleKVMID_);
    } catch (const sdk::HotkeyError&) {
        // Already gone: nothing is registered under the id either way.
    }
    nimbleKVMID_.reset();
}

void KVMController::addRegistration() {
    try {
        nimbleKVMID_ = services_.hotkeyAPI->addNewHotkey(kPluginName, hotkeyRecord(kvmHotkey_));
    } catch (const sdk::HotkeyError& error) {
        nimbleKVMID_.reset();
        services_.logWarning(std::string(kLogPrefix) + "KVM switch hotkey " + kvmHotkey_.description() +
                             " was refused: " + error.what());
    }
}

void KVMController::editRegistration() {
    try {
        services_.hotkeyAPI->editHotkey(*nimbleKVMID_, hotkeyRecord(kvmHotkey_));
    } catch (const sdk::HotkeyError& error) {
        // Leaving the old combination active would switch on keys that neither the file nor the page
        // shows any more: drop it.
        services_.logWarning(std::string(kLogPrefix) + "KVM switch hotkey " + kvmHotkey_.description() +
                             " was refused: " + error.what());
        removeRegistration();
    }
}

}  // namespace lumora::multimonitor
