#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/lumora_device.h"
#include "lumora/contract/observable.h"
#include "lumora/uikit/dropdown_option.h"
#include "pippbp/pippbp_tables.h"
#include "shell/controller_services.h"
#include "shell/multiscreen_config.h"

namespace lumora::multimonitor {

// The three PIP/PBP values of a monitor as read: VCP 0xF4, 0xF5, 0xF6, each -1 when unread. The
// reading stops at the first code the monitor does not answer, named in `unansweredCode`: a monitor
// that ignores one of them ignores the others too, and each costs its retries.
struct PIPPBPReadings {
    double mode = -1.0;
    double source = -1.0;
    double colour = -1.0;
    std::optional<std::uint8_t> unansweredCode;
};

// One VCP write of an apply, in the order it is sent.
struct PIPPBPWrite {
    std::uint8_t code = 0;
    std::uint32_t value = 0;
    friend bool operator==(const PIPPBPWrite&, const PIPPBPWrite&) = default;
};

// The PIP/PBP feature of the selected monitor: committed choices (file and monitor) and temporary
// ones that the page and its settings sheet edit. Main queue; the DDC/CI reads and writes run on the
// monitor queue, in call order.
class PIPPBPController : public std::enable_shared_from_this<PIPPBPController> {
public:
    explicit PIPPBPController(ControllerServices services);

    // Temporary values, edited by the page and the sheet.
    sdk::Published<bool> tempIsPIPPBPEnable{false};
    sdk::Published<std::int64_t> tempSelectedItem{-1};
    sdk::Published<InputSourceSettings> tempInputSourceSettings{};
    sdk::Published<TavrinSettings> tempTavrinSettings{};
    sdk::Published<std::vector<sdk::DropdownOption>> tavrinOptionsA;
    sdk::Published<std::vector<sdk::DropdownOption>> tavrinOptionsB;
    sdk::Published<std::vector<sdk::DropdownOption>> inpuSourceOptionsA;
    sdk::Published<std::vector<sdk::DropdownOption>> inpuSourceOptionsB;
    bool isUserConfigChanged = false;
    // True while the page's reading of the monitor runs: the page then takes no edits. Only the page
    // waits; the sidebar and the monitor choice stay free.
    sdk::Published<bool> isReadingMonitor{false};
    // What the page says about its last reading: empty, or which code went unanswered.
    sdk::Published<std::string> readingNote{std::string()};

    // Committed values.
    bool isPIPPBPEnable = false;
    std::int64_t selectedItem = -1;
    InputSourceSettings inputSourceSettings{};
    TavrinSettings tavrinSettings{};

    sdk::LumoraDevicePtr device;
    // The monitor as its row in the monitor list names it ("NK27QG (…2345)"); unset: its
    // model name.
    std::function<std::string(const sdk::LumoraDevice&)> titleOf;
    // The PIP/PBP section as loaded, and as each apply committed it since.
    std::optional<PIPPBP> userConfig;

    ProductLine productLine() const { return productLine_; }
    const std::optional<TavrinType>& tavrinType() const { return tavrinType_; }
    const std::vector<InputSource>& supportInputSource() const { return supportInputSource_; }
    const std::vector<std::string>& supportInputSourceHex() const { return supportInputSourceHex_; }

    // Reads the monitor and sets the product line, the lists and the committed values. Blocks for
    // the three reads: the page uses loadDeviceSettingsAsync instead.
    void loadDeviceSettings(const std::optional<std::string>& capabilities);
    // The same with the reads on the monitor queue, isReadingMonitor set meanwhile; the values are
    // applied on the main queue, then `done` runs there. Dropped when another monitor is set by then.
    void loadDeviceSettingsAsync(const std::optional<std::string>& capabilities, std::function<void()> done);
    // Sets everything from readings taken of `device`.
    void applyDeviceSettings(const PIPPBPReadings& readings, const std::optional<std::string>& capabilities);

    // When changed: commits the temporary values and writes mode, inputs, colours (monitor queue).
    void applyUserConfig();
    // The writes a commit of the current values sends, in order.
    std::vector<PIPPBPWrite> plannedWrites() const;
    // Takes the sheet's dropdown choices into the temporary values.
    void confirmSettings();
    std::vector<sdk::DropdownOption> updateTavrinOptions(bool isWindowB) const;
    std::vector<sdk::DropdownOption> updateInputSourceOptions(bool isWindowB) const;

    Tavrin tavrin(std::int64_t fromVCPValue) const { return tavrinFromVCPValue(productLine_, fromVCPValue); }
    std::int64_t vcpValue(Tavrin fromTavrin) const { return vcpValueFromTavrin(productLine_, fromTavrin); }
    ProductLine detectProductLine() const;
    void parseInputSources(const std::optional<std::string>& capabilities);

private:
    ControllerServices services_;
    ProductLine productLine_ = ProductLine::unknown;
    std::optional<TavrinType> tavrinType_;
    std::vector<InputSource> supportInputSource_;
    std::vector<std::string> supportInputSourceHex_;
};

// The three reads with the retrying helper, in the order mode, inputs, colours. Blocks.
PIPPBPReadings readPIPPBPValues(const sdk::MonitorHandle& handle, sdk::VCPAPI& vcpAPI, sdk::ILogger* logger);

}  // namespace lumora::multimonitor
