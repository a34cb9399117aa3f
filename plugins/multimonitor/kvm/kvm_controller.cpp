#include "kvm/kvm_controller.h"

#include "lumora/monitor/vcp_retry.h"

namespace lumora::multimonitor {

namespace {

constexpr int kKvmRetryLimit = 10;

}  // namespace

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

KVMController::KVMController(ControllerServices services) : services_(std::move(services)) {}

void KVMController::setUserConfig(std::optional<bool> enable, std::int64_t hotkey) {
    const KVMHotkey stored = KVMHotkey::fromStored(hotkey);
    userConfig_ = enable ? std::optional<KVM>(KVM{*enable, stored.rawValue}) : std::nullopt;
    if (enable) {
        isKVMEnable_ = *enable;
        kvmHotkey_ = stored;
    }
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
    isUserConfigChanged = false;
}

void KVMController::hotkeyTriggered(const sdk::Uuid& id) {
    if (!nimbleKVMID_ || *nimbleKVMID_ != id) {
        return;
    }
    switchSource();
}

void KVMController::switchSource() {
    if (!device || !device->handle()) {
        return;
    }
    // Read and write stay one unit on the monitor queue, behind any apply posted before.
    services_.postMonitor([handle = device->handle(), vcpAPI = services_.vcpAPI, logger = services_.logger] {
        const double mode = readKVMMode(handle, *vcpAPI, logger.get());
        std::uint32_t next = 0;
        if (mode == static_cast<double>(KVMMode::sourceA)) {
            next = static_cast<std::uint32_t>(KVMMode::sourceB);
        } else if (mode == static_cast<double>(KVMMode::sourceB)) {
            next = static_cast<std::uint32_t>(KVMMode::sourceA);
        } else {
            return;  // automatic switching, an unknown value or a failed read: leave the monitor alone
        }
        sdk::SetVCPValue(
            handle, kKvmRetryLimit,
            [&vcpAPI](const sdk::MonitorHandle& h, std::uint32_t value) {
                return vcpAPI->SetKVMMode(h, value);
            },
            next, logger.get(), "Set KVM Mode");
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
