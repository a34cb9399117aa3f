/*
 * Gives tests a whole set of controller services that run without real hardware or threads of
 * their own. TessalyFixture owns the parts and hands them out through services(); work that a
 * controller posts then waits on manual queues until drain runs it. Tests check results through
 * the recorders, such as the sets kept by RecordingVCPAPI, or through the simulated monitor that
 * simulatedDevice returns beside its device. A configuration file has to be written before the
 * load that should find it.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumora/contract/hotkey_manager.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_key_event_source.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "lumora/testing/recording_main_app_service.h"
#include "monitor_fixtures.h"
#include "shell/controller_services.h"

namespace lumora::multimonitor::testing {

// Monitor commands that record every set they send (code, value) before passing it on.
class RecordingVCPAPI final : public sdk::VCPAPI {
public:
    explicit RecordingVCPAPI(platform::Clock& clock) : sdk::VCPAPI(clock) {}

    // Recorded before sending, so a set that the monitor refuses is still listed. The call names
    // the base class because a plain call would come back to this override without end; the other
    // setters work the same way.
    bool SetKVMMode(const sdk::MonitorHandle& h, std::uint32_t v) override {
        record(sdk::vcp::kKVMMode, v);
        return sdk::VCPAPI::SetKVMMode(h, v);
    }
    bool SetPIPPBPMode(const sdk::MonitorHandle& h, std::uint32_t v) override {
        record(sdk::vcp::kPIPPBPMode, v);
        return sdk::VCPAPI::SetPIPPBPMode(h, v);
    }
    bool SetPIPPBPSource(const sdk::MonitorHandle& h, std::uint32_t v) override {
        record(sdk::vcp::kPIPPBPSource, v);
        return sdk::VCPAPI::SetPIPPBPSource(h, v);
    }
    bool SetPIPPBPColorSetting(const sdk::MonitorHandle& h, std::uint32_t v) override {
        record(sdk::vcp::kPIPPBPColorSetting, v);
        return sdk::VCPAPI::SetPIPPBPColorSetting(h, v);
    }

    // Returns a copy made under the lock, so the caller can go through it while more sets are
    // recorded.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> sets() const {
        std::lock_guard lock(mutex_);
        return sets_;
    }

private:
    void record(std::uint8_t code, std::uint32_t value) {
        std::lock_guard lock(mutex_);
        sets_.emplace_back(code, value);
    }
    mutable std::mutex mutex_;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> sets_;
};

// The shared recording host, also keeping the mouse-client registrations: "+<name>", "-<name>".
class TessalyHost final : public lumora::testing::RecordingMainAppService {
public:
    explicit TessalyHost(const std::string& dataFolder) { setDataFolder(dataFolder); }

    // Both calls go into one list, which keeps the order of registering and unregistering.
    void registerMouseEventClient(const std::string& pluginName) override {
        std::lock_guard lock(mutex_);
        registrations_.push_back("+" + pluginName);
    }
    void unregisterMouseEventClient(const std::string& pluginName) override {
        std::lock_guard lock(mutex_);
        registrations_.push_back("-" + pluginName);
    }
    std::vector<std::string> mouseRegistrations() const {
        std::lock_guard lock(mutex_);
        return registrations_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> registrations_;
};

// The pieces every controller test needs: a data folder with "Settings", a recording host and
// logger, manual main, monitor, desktop-settings and configuration-file queues, monitor commands on a
// manual clock and a hotkey service over simulated key events.
struct TessalyFixture {
    // The order of the members matters, as later ones are built from earlier ones: the host takes
    // the folder's path, the commands take the clock, the keys take the main queue and the hotkey
    // API takes the manager.
    platform::TemporaryFolder folder{"tessaly"};
    std::shared_ptr<TessalyHost> host = std::make_shared<TessalyHost>(folder.path().string());
    std::shared_ptr<sdk::testing::RecordingLogger> logger = std::make_shared<sdk::testing::RecordingLogger>();
    std::shared_ptr<platform::ManualQueue> mainQueue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::ManualQueue> monitorQueue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::ManualQueue> settingsQueue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::ManualQueue> configQueue = std::make_shared<platform::ManualQueue>();
    platform::ManualClock clock;
    std::shared_ptr<RecordingVCPAPI> vcpAPI = std::make_shared<RecordingVCPAPI>(clock);
    std::shared_ptr<platform::SimulatedKeyEventSource> keys =
        std::make_shared<platform::SimulatedKeyEventSource>(mainQueue);
    std::unique_ptr<sdk::HotkeyManager> hotkeyManager = std::make_unique<sdk::HotkeyManager>(keys);
    std::shared_ptr<sdk::HotkeyAPI> hotkeyAPI = std::make_shared<sdk::HotkeyAPI>(*hotkeyManager);

    // Opening a file for writing does not create its folder, so writeConfig relies on this one.
    TessalyFixture() { std::filesystem::create_directories(folder.path() / "Settings"); }

    // Each call hands out the same queues and recorders. The clock goes out as a plain pointer, so
    // the fixture has to outlive whatever uses the services.
    ControllerServices services() {
        ControllerServices s;
        s.host = host;
        s.logger = logger;
        s.vcpAPI = vcpAPI;
        s.hotkeyAPI = hotkeyAPI;
        s.mainQueue = mainQueue;
        s.monitorQueue = monitorQueue;
        s.settingsQueue = settingsQueue;
        s.configQueue = configQueue;
        s.clock = &clock;
        return s;
    }

    // Runs the queues until none has work left.
    void drain() {
        // The counts are added, not joined with ||, so that all four queues run in each round.
        // Work on one queue can post to another, hence the loop ends only after a round in which
        // nothing ran.
        while (mainQueue->runUntilIdle() + monitorQueue->runUntilIdle() + settingsQueue->runUntilIdle() +
                   configQueue->runUntilIdle() >
               0) {
        }
    }

    // A controller's save or a page's "Apply", with the queues run: whether the file was written.
    template <class Controller>
    bool save(Controller& controller) {
        // Stays empty if the callback does not run during the drain, which then counts as not
        // written.
        std::optional<bool> saved;
        controller.saveUserConfig([&saved](bool written) { saved = written; });
        drain();
        return saved.value_or(false);
    }
    template <class Page>
    bool apply(Page& page) {
        std::optional<bool> saved;
        page.apply([&saved](bool written) { saved = written; });
        drain();
        return saved.value_or(false);
    }

    std::filesystem::path configPath() const {
        return folder.path() / "Settings" / "multiscreen_config.json";
    }
    // Replaces any earlier content, and binary mode writes the text byte for byte.
    void writeConfig(const std::string& text) const {
        std::ofstream(configPath(), std::ios::binary | std::ios::trunc) << text;
    }
};

// A monitor record over a simulated monitor of the given name, capabilities and VCP table.
inline std::pair<sdk::LumoraDevicePtr, std::shared_ptr<platform::SimulatedMonitor>> simulatedDevice(
    const std::string& name, const std::string& capabilities,
    std::map<std::uint8_t, platform::SimulatedVcpValue> vcp) {
    // The serial is made from the name, so two devices of the same name also share a serial.
    auto monitor = sdk::testing::makeMonitor(sdk::testing::monitorFacts(name, "SN-" + name), capabilities,
                                             std::move(vcp));
    auto device = std::make_shared<sdk::LumoraDevice>(name, "SN-" + name, name,
                                                      std::make_shared<sdk::ChannelCell>(monitor));
    // The device's channel and the caller share one monitor, so a value changed through it is what
    // the device reads next.
    return {device, monitor};
}

// Has the same name and serial as simulatedDevice would give, but no channel to a monitor.
inline sdk::LumoraDevicePtr deviceWithoutHandle(const std::string& name) {
    return std::make_shared<sdk::LumoraDevice>(name, "SN-" + name, name, nullptr);
}

}  // namespace lumora::multimonitor::testing
