#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/observable.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/clock.h"
#include "model/busy_overlay.h"

namespace lumora::presets {

class MonitorWorkQueue;
class TavoUIModeControlSettings;

// The two rows of sub-mode buttons of the professional line: the HDR row picks the sub-mode of the
// HDR preset in the low byte of the picture mode, the P3 row one of the three P3 presets. Both act on
// the page's monitor alone. Reads and writes run on the monitor queue, their results on the main
// queue, where every method is called; late results after the controller is gone are dropped. A
// press shows the page's busy overlay (through `host`) until the monitor's report after it arrives.
class SubModeRowController {
public:
    enum class Row { hdr, p3 };

    struct Button {
        std::string_view label;
        std::uint32_t rawValue;  // HDRSubMode (HDR row) or VelmorPreset (P3 row)
    };

    SubModeRowController(Row row, MonitorWorkQueue& work, TavoUIModeControlSettings& settings,
                         sdk::LumoraDevicePtr device, sdk::ProductLine deviceSeries, sdk::LoggerPtr logger,
                         platform::Clock& clock = platform::systemClock(), sdk::MainAppServicePtr host = {});

    static const std::array<Button, 3>& buttons(Row row);
    const std::array<Button, 3>& buttons() const { return buttons(row_); }

    // The raw value of the button shown selected; none when nothing matches.
    sdk::Published<std::optional<std::uint32_t>> selectedButton;

    // Reads the picture mode and selects the button it names; a read that fails selects none.
    void appear();
    // Selects and writes the button's value, then re-reads the codes the page's monitor lists; the
    // selection then follows what the monitor reports, and the page's notice says when the monitor
    // did not answer or did not take the value. False when the press does nothing: an HDR sub-mode
    // needs an HDR preset in the model, as any other preset would turn the bare sub-mode number into
    // a different preset.
    bool press(std::size_t index);

    // The value a press writes: the HDR row puts the sub-mode into the low byte of the model's preset
    // value; the P3 row writes the preset's number. None when the HDR row's model holds no HDR preset.
    std::optional<std::uint32_t> valueFor(std::size_t index) const;

private:
    // The button a picture-mode value names; none for a value never read or naming no button.
    std::optional<std::uint32_t> buttonFor(bool wasRead, std::uint32_t value) const;

    Row row_;
    MonitorWorkQueue& work_;
    TavoUIModeControlSettings& settings_;
    sdk::LumoraDevicePtr device_;
    sdk::ProductLine deviceSeries_;
    sdk::LoggerPtr logger_;
    platform::Clock& clock_;
    PageBusy busy_;
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace lumora::presets
