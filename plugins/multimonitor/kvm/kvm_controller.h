#pragma once

#include <memory>
#include <optional>

#include "kvm/kvm_hotkey.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/observable.h"
#include "lumora/contract/uuid.h"
#include "shell/controller_services.h"
#include "shell/multiscreen_config.h"

namespace lumora::multimonitor {

// VCP 0xF3 values.
enum class KVMMode : std::uint32_t { nimble = 1, sourceA = 2, sourceB = 3 };

// The KVM feature: automatic switching and the switch hotkey, committed to the monitor (VCP 0xF3)
// and the hotkey service. Main queue; the monitor reads and writes run in call order on the
// monitor queue.
class KVMController : public std::enable_shared_from_this<KVMController> {
public:
    explicit KVMController(ControllerServices services);

    // Working values, edited by the page.
    sdk::Published<bool> tempIsKVMEnable{false};
    sdk::Published<KVMHotkey> tempHotkey{};
    bool isUserConfigChanged = false;

    // Committed values, which the monitor, the hotkey service and the file reflect.
    bool isKVMEnable() const { return isKVMEnable_; }
    KVMHotkey kvmHotkey() const { return kvmHotkey_; }
    const std::optional<sdk::Uuid>& nimbleKVMID() const { return nimbleKVMID_; }
    const std::optional<KVM>& userConfig() const { return userConfig_; }

    sdk::LumoraDevicePtr device;

    // The file's section (no `enable` when there is none); hotkey bits beyond the four members are
    // ignored. Makes the plug-in's registration act as the committed hotkey: kept when it does
    // already (from an earlier monitor of this run), changed when the file's hotkey differs, removed
    // when the file chooses automatic switching or no hotkey. Writes nothing to the monitor.
    void setUserConfig(std::optional<bool> enable, std::int64_t hotkey);
    // Commits the working values, updates the registration and writes the KVM mode, when changed.
    void applyUserConfig();
    // A press of the plug-in's hotkey: flips the monitor between the sources 2 and 3.
    void hotkeyTriggered(const sdk::Uuid& id);
    // Flips the monitor between the two sources, as the switch hotkey does; with automatic switching,
    // an unknown value or a failed read the monitor is left alone.
    void switchSource();
    // The monitor's VCP 0xF3 value, -1 when it cannot be read. Blocks: call it on the monitor queue.
    double getKVMMode() const;
    // Looks up the plug-in's registration; sets nimbleKVMID from it.
    bool loadRegisteredHotkey();

private:
    void writeKVMMode(KVMMode mode);
    void removeRegistration();
    void addRegistration();
    void editRegistration();
    bool registeredHotkeyActsAs(KVMHotkey hotkey) const;

    ControllerServices services_;
    bool isKVMEnable_ = false;
    KVMHotkey kvmHotkey_{};
    std::optional<sdk::Uuid> nimbleKVMID_;
    std::optional<KVM> userConfig_;
};

// One read of VCP 0xF3 with the retrying helper: the current value or -1.
double readKVMMode(const sdk::MonitorHandle& handle, sdk::VCPAPI& vcpAPI, sdk::ILogger* logger);

}  // namespace lumora::multimonitor
