#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/main_app_service.h"
#include "lumora/contract/observable.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/clock.h"
#include "model/busy_overlay.h"

namespace lumora::presets {

class MonitorWorkQueue;
class PelloraContext;
class TavoUIModeControlSettings;

// One preset tile as the strip offers it.
struct PresetTile {
    std::uint32_t vcpCode = 0;  // the preset's raw value
    bool isHDREnabled = false;  // the preset needs the display in HDR mode
    std::string description;    // the preset's name
    bool isEnabled = true;
};

// How a preset change ended, handed to the tile on the main queue.
struct PresetChangeResult {
    std::uint32_t modeValue = 0;  // the value the tile stands for (Velmor: with its sub-mode byte)
    bool selected = false;        // the monitor reports this preset after the change
    bool answered = true;         // false: the monitor took no write, or did not answer the read after it
};

// Whether a picture-mode value read from a monitor is this tile's preset: on the Velmor line the value
// carries the preset in its high byte and a sub-mode (0-2 for the three HDR presets, 0xFF otherwise)
// in its low byte.
bool presetMatches(std::uint32_t vcpCode, std::uint32_t value, sdk::ProductLine line);

// Choosing a preset for a page's monitor: the busy overlay, then on the monitor queue the HDR switch
// the preset needs (with the display's 6-second settling wait), the write through the colour-sync
// fan-out with the page's line, and the re-read of the codes the monitor lists; then on the main queue
// the model, from what the monitor reported, and the page's notice: no answer, or a change the
// monitor did not take. A monitor that does not answer ends the change at once. One change at a time:
// a click while one runs is ignored. Main thread only; the write is made also when the controller is
// gone by then, and a change that finishes after it is gone touches nothing (the controller ended
// its overlay when it went).
class PresetChangeController {
public:
    PresetChangeController(std::shared_ptr<PelloraContext> context, MonitorWorkQueue& work,
                           TavoUIModeControlSettings& settings, sdk::LumoraDevicePtr device,
                           sdk::ProductLine deviceSeries, sdk::MainAppServicePtr host, sdk::LoggerPtr logger,
                           platform::Clock& clock = platform::systemClock());

    // False when nothing starts: a disabled tile, a change under way, or no monitor to talk to.
    bool choose(const PresetTile& tile, std::function<void(const PresetChangeResult&)> finished = {});
    bool isRunning() const { return running_; }

private:
    std::shared_ptr<PelloraContext> context_;
    MonitorWorkQueue& work_;
    TavoUIModeControlSettings& settings_;
    sdk::LumoraDevicePtr device_;
    sdk::ProductLine deviceSeries_;
    sdk::MainAppServicePtr host_;
    sdk::LoggerPtr logger_;
    platform::Clock& clock_;
    bool running_ = false;
    PageBusy busy_;
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace lumora::presets
