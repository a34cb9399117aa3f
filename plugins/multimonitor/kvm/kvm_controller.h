#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvm/kvm_desktop_shortcut.h"
#include "kvm/kvm_global_shortcut.h"
#include "kvm/kvm_hotkey.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/observable.h"
#include "lumora/contract/uuid.h"
#include "shell/controller_services.h"
#include "shell/multiscreen_config.h"

namespace lumora::multimonitor {

// VCP 0xF3 values.
enum class KVMMode : std::uint32_t { nimble = 1, sourceA = 2, sourceB = 3 };

// What a switch request came to, in words for the one who asked, naming the monitor as its row in the
// monitor list does ("NK27QG (…2345) switched to source B"); a request that joined a switch already
// queued says so ("Joined the switch in progress: …").
struct KVMSwitchOutcome {
    bool switched = false;
    std::string text;
    friend bool operator==(const KVMSwitchOutcome&, const KVMSwitchOutcome&) = default;
};
using KVMSwitchDone = std::function<void(const KVMSwitchOutcome&)>;

// The identity the configuration file keeps of a monitor: serial, model and display number.
KVMMonitor kvmMonitorOf(const sdk::LumoraDevice& device);

// Which of the connected monitors a switch acts on: the stored one (serial and model, the display
// number choosing between two that give the same serial); where it is absent the one connected
// monitor that offers KVM; without a stored monitor (a file written before the hotkey named one) the
// first that offers KVM. `offersKVM` is asked about a connected monitor by its position, only when
// needed. Nothing when no monitor qualifies.
std::optional<std::size_t> chooseKVMMonitor(const std::optional<KVMMonitor>& stored,
                                            const std::vector<KVMMonitor>& connected,
                                            const std::function<bool(std::size_t)>& offersKVM);

// The KVM feature: automatic switching and the switch hotkey, committed to the monitor (VCP 0xF3)
// and the hotkey service. Main queue; the monitor reads and writes run in call order on the
// monitor queue.
class KVMController : public std::enable_shared_from_this<KVMController> {
public:
    explicit KVMController(ControllerServices services);

    // The switch in the desktop's own keyboard settings, where no hotkey of ours hears the keys.
    const std::shared_ptr<KVMDesktopShortcut> desktopShortcut;
    // The hotkey bound by the desktop, where it binds hotkeys for us; its activation switches.
    const std::shared_ptr<KVMGlobalShortcut> globalShortcut;

    // Working values, edited by the page.
    sdk::Published<bool> tempIsKVMEnable{false};
    sdk::Published<KVMHotkey> tempHotkey{};
    bool isUserConfigChanged = false;

    // Committed values, which the monitor, the hotkey service and the file reflect.
    // The shown monitor's automatic switching.
    bool isKVMEnable() const { return isKVMEnable_; }
    // Automatic switching of every monitor as the file keeps it: the flag for monitors without their
    // own, and each monitor's own (the hotkey members unused).
    const KVM& nimbleKVM() const { return nimbleKVM_; }
    KVMHotkey kvmHotkey() const { return kvmHotkey_; }
    const std::optional<sdk::Uuid>& nimbleKVMID() const { return nimbleKVMID_; }
    const std::optional<KVM>& userConfig() const { return userConfig_; }

    // The monitor whose page is shown, set by the coordinator; the page's changes are applied to it.
    sdk::LumoraDevicePtr device;
    // The monitors the finder lists, set by the plug-in: a switch picks its monitor among them.
    std::vector<sdk::LumoraDevicePtr> connectedDevices;
    // The monitor the committed hotkey was set for, as the file keeps it.
    const std::optional<KVMMonitor>& kvmMonitor() const { return kvmMonitor_; }

    // The file's section (no `enable` when there is none); hotkey bits beyond the four members are
    // ignored. Makes the plug-in's registration act as the committed hotkey: kept when it does
    // already (from an earlier monitor of this run), changed when the file's hotkey differs, removed
    // when the file chooses automatic switching or no hotkey. Writes nothing to the monitor.
    // `enable` is the file's flag for monitors it names no flag of, `nimbleMonitors` the monitors' own;
    // isKVMEnable() is then the shown monitor's (`device`, set before).
    void setUserConfig(std::optional<bool> enable, std::int64_t hotkey,
                       std::optional<KVMMonitor> monitor = std::nullopt,
                       std::vector<NimbleKVMMonitor> nimbleMonitors = {});
    // Commits the working values, updates the registration and writes the KVM mode, when changed; the
    // hotkey then belongs to `device`.
    void applyUserConfig();
    // A press of the plug-in's hotkey: flips the hotkey's monitor between the sources 2 and 3.
    void hotkeyTriggered(const sdk::Uuid& id);
    // Flips the hotkey's monitor (chooseKVMMonitor()) between the two sources, whichever monitor is
    // shown; with automatic switching, an unknown value or a failed read the monitor is left alone.
    // `done` hears the outcome on the main queue. A request made while a switch is queued joins it: one
    // switch, every asker told its outcome.
    void switchSource(KVMSwitchDone done = {});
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
    // The hotkey service's key source refused some of the stored hotkeys (KDE's global shortcuts):
    // the switch's, when among them, is shown refused as the desktop's binder shows its refusals.
    void hotkeysRefused(const std::vector<sdk::HotkeyRefusal>& refusals);

    ControllerServices services_;
    bool isKVMEnable_ = false;
    KVM nimbleKVM_;
    KVMHotkey kvmHotkey_{};
    std::optional<sdk::Uuid> nimbleKVMID_;
    std::optional<KVM> userConfig_;
    std::optional<KVMMonitor> kvmMonitor_;
    bool switchQueued_ = false;
    struct SwitchWaiter {
        KVMSwitchDone done;
        bool joined = false;  // asked while a switch was already queued
    };
    std::vector<SwitchWaiter> switchWaiters_;
    sdk::Connection refusalsWatched_;
};

// One read of VCP 0xF3 with the retrying helper: the current value or -1.
double readKVMMode(const sdk::MonitorHandle& handle, sdk::VCPAPI& vcpAPI, sdk::ILogger* logger);

}  // namespace lumora::multimonitor
