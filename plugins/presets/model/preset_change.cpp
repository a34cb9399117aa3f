#include "model/preset_change.h"

#include "model/busy_overlay.h"
#include "model/display_id.h"
#include "model/monitor_work_queue.h"
#include "model/pellora_context.h"
#include "model/picture_reading.h"
#include "model/picture_settings.h"

namespace lumora::presets {

namespace {

constexpr auto kHDRSettlingTime = std::chrono::seconds(6);

// Switches the display's HDR preference when the preset needs the other one; waits for the display.
void switchHDRIfNeeded(const sdk::LumoraDevice& device, bool presetNeedsHDR, sdk::IMainAppService* host,
                       platform::Clock& clock) {
    const auto displayID = displayIdOf(&device);
    if (!displayID || !host) {
        return;
    }
    const auto status = host->getHDRStatus(*displayID);
    if (!status.supported || status.preferred == presetNeedsHDR) {
        return;
    }
    host->setHDRMode(*displayID, presetNeedsHDR);
    clock.sleepFor(kHDRSettlingTime);
}

struct ChangeOutcome {
    vcpParameterValue reading;
};

}  // namespace

bool presetMatches(std::uint32_t vcpCode, std::uint32_t value, sdk::ProductLine line) {
    if (line != sdk::ProductLine::Velmor) {
        return value == vcpCode;
    }
    if (hasHDRSubModes(vcpCode)) {
        return value >= vcpCode * 256 && value <= vcpCode * 256 + 2;
    }
    return value == vcpCode * 256 + 0xFF;
}

PresetChangeController::PresetChangeController(std::shared_ptr<PelloraContext> context,
                                               MonitorWorkQueue& work, TavoUIModeControlSettings& settings,
                                               sdk::LumoraDevicePtr device, sdk::ProductLine deviceSeries,
                                               sdk::MainAppServicePtr host, sdk::LoggerPtr logger,
                                               platform::Clock& clock)
    : context_(std::move(context)),
      work_(work),
      settings_(settings),
      device_(std::move(device)),
      deviceSeries_(deviceSeries),
      host_(std::move(host)),
      logger_(std::move(logger)),
      clock_(clock) {}

bool PresetChangeController::choose(const PresetTile& tile,
                                    std::function<void(const PresetChangeResult&)> finished) {
    // Without a monitor there is nothing to change or read back: reading nothing would zero the page.
    if (!tile.isEnabled || running_ || !device_ || !device_->handle()) {
        return false;
    }
    running_ = true;
    context_->busyOverlay()->show(host_.get());
    auto outcome = std::make_shared<ChangeOutcome>();
    work_.run(
        alive_,
        [context = context_, device = device_, line = deviceSeries_, host = host_, logger = logger_,
         clock = &clock_, tile, outcome] {
            switchHDRIfNeeded(*device, tile.isHDREnabled, host.get(), *clock);
            auto api = std::make_shared<sdk::VCPAPI>(*clock);
            context->deviceManager().setColorSyncVCPFunction(
                *device,
                [api, line](const sdk::MonitorHandle& handle, std::uint32_t value) {
                    return api->SetTavrin(handle, value, line);
                },
                tile.vcpCode, logger.get(), "[Pellora]Set Preset Mode " + tile.description);
            outcome->reading = readVCPParameterValue(logger.get(), device->handle(), line, *clock);
        },
        [this, tile, outcome, finished = std::move(finished)] {
            PresetChangeResult result;
            const auto code = tile.vcpCode;
            if (deviceSeries_ == sdk::ProductLine::Velmor) {
                const auto& rows = context_->presetRows();
                const bool hdr = hasHDRSubModes(code);
                const bool p3 =
                    code == rawValue(VelmorPreset::dciP3) && (rows.row(VelmorPreset::displayP3)->isVisible ||
                                                              rows.row(VelmorPreset::mModelP3)->isVisible);
                settings_.velmorHDR_isVisible.set(hdr);
                settings_.velmorP3_isVisible.set(p3);
                result.modeValue = hdr ? code * 256 : code * 256 + 0xFF;
            } else {
                result.modeValue = code;
            }
            modify(settings_.presetMode, [&](SettingValue& v) { v.curValue = result.modeValue; });
            const auto& reading = outcome->reading;
            settings_.updateValues(reading);
            // The monitor's answer decides: a failed write must not show the tile selected, nor enable
            // what the preset it did not take allows.
            if (reading.presetMode.wasRead) {
                const auto reported = static_cast<std::uint32_t>(reading.presetMode.curValue);
                settings_.updateEnableState(logger_.get(), reported, deviceSeries_);
                result.selected = presetMatches(code, reported, deviceSeries_);
            }
            running_ = false;
            if (finished) {
                finished(result);
            }
            context_->busyOverlay()->end(host_.get());
        },
        endingBusyOverlay(context_->busyOverlay(), host_));
    return true;
}

}  // namespace lumora::presets
