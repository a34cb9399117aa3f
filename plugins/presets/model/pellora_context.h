#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lumora/contract/observable.h"
#include "lumora/monitor/vcp_api.h"
#include "model/busy_overlay.h"
#include "model/capability_parser.h"
#include "model/device_groups.h"
#include "model/mode_config_parser.h"
#include "model/preset_catalogue.h"

namespace lumora::sdk {
class ILogger;
}

namespace lumora::presets {

// What the plug-in's pages share: the last monitor's capability maps, the mode rows of each line, the
// preset rows and the picture mode of the last reading applied. One per Pellora object; each test
// makes its own. The capability maps and mode rows are written by page loads off the main thread and
// read on it, so they are guarded; the preset rows and the preset value are main thread only.
class PelloraContext {
public:
    // Parses a monitor's capability string into the two maps. Without a usable "vcp" entry the code
    // map is emptied (with the warning line): keeping the previous monitor's codes would offer and
    // write codes this monitor never announced. Returns this string's codes, none without a "vcp"
    // entry: a page keeps its own monitor's, which another monitor's load may replace here meanwhile.
    std::optional<VCPCodeMap> storeCapabilityString(const std::string& capabilities, sdk::ILogger* logger);

    CapabilityEntries capabilitiesDict() const;
    VCPCodeMap vcpCodes() const;

    void setModeRows(sdk::ProductLine line, ModeCapabilityRows rows);
    // The rows of a line's last load; empty before it or after a failed one.
    ModeCapabilityRows modeRows(sdk::ProductLine line) const;

    TavoUIPresetVisible& presetRows() { return presetRows_; }
    const TavoUIPresetVisible& presetRows() const { return presetRows_; }

    double currentPresetValue() const { return currentPresetValue_; }
    void setCurrentPresetValue(double value) { currentPresetValue_ = value; }

    // Whether the last monitor that was checked passed the support check; Reset and Compare follow it.
    // Main thread only.
    sdk::Published<bool> isSupportedMonitor{false};
    // Whether the shown monitor's capability string came whole; a cut one leaves its presets unknown,
    // so Reset and Compare are off as for a monitor that is not supported. Main thread only.
    sdk::Published<bool> capabilitiesWhole{true};

    // The groups of identical monitors; guarded on its own.
    DisplayDeviceManager& deviceManager() { return deviceManager_; }

    // The host's busy overlay as every page shows and ends it.
    const std::shared_ptr<BusyOverlay>& busyOverlay() const { return busyOverlay_; }

private:
    mutable std::mutex mutex_;
    CapabilityEntries capabilitiesDict_;
    VCPCodeMap vcpCodes_;
    std::map<sdk::ProductLine, ModeCapabilityRows> modeRows_;

    DisplayDeviceManager deviceManager_;
    TavoUIPresetVisible presetRows_;
    double currentPresetValue_ = 0;
    std::shared_ptr<BusyOverlay> busyOverlay_ = std::make_shared<BusyOverlay>();
};

}  // namespace lumora::presets
