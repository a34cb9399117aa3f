#include "model/preset_change.h"

#include "model/busy_overlay.h"
#include "model/display_id.h"
#include "model/monitor_work_queue.h"
#include "model/no_answer.h"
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
    bool written = false;  // at least one monitor of the fan-out took the write
    vcpParameterValue reading;
};

// The sub-mode rows of the professional line for a picture-mode value the monitor reported: the HDR row
// under an HDR preset in one of its sub-modes, the P3 row under a P3 preset where the monitor offers
// the other P3 presets; neither otherwise.
void showVelmorRowsFor(std::uint32_t reported, TavoUIModeControlSettings& settings,
                       const TavoUIPresetVisible& rows) {
    const std::uint32_t preset = (reported >> 8) & 0xFF;
    const std::uint32_t sub = reported & 0xFF;
    const bool hdr = hasHDRSubModes(preset) && sub <= rawValue(HDRSubMode::hdrPQBasic);
    const bool p3 =
        (preset == rawValue(VelmorPreset::dciP3) || preset == rawValue(VelmorPreset::displayP3) ||
         preset == rawValue(VelmorPreset::mModelP3)) &&
        sub == rawValue(HDRSubMode::none) &&
        (rows.row(VelmorPreset::displayP3)->isVisible || rows.row(VelmorPreset::mModelP3)->isVisible);
    settings.velmorHDR_isVisible.set(hdr);
    settings.velmorP3_isVisible.set(p3);
}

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
      clock_(clock),
      busy_(context_->busyOverlay(), host_) {}

bool PresetChangeController::choose(const PresetTile& tile,
                                    std::function<void(const PresetChangeResult&)> finished) {
    // Without a monitor there is nothing to change or read back: reading nothing would zero the page.
    if (!tile.isEnabled || running_ || !device_ || !device_->handle()) {
        return false;
    }
    running_ = true;
    busy_.show();
    auto outcome = std::make_shared<ChangeOutcome>();
    // The user's choice is written even when the page goes before the monitor queue gets to it; only
    // the re-read, which nobody would see, is left out then.
    work_.runWrite(
        alive_,
        // The host weakly: a change still under way at a quit would otherwise keep it, and with it every
        // plug-in and this monitor queue, past the end of main.
        [alive = std::weak_ptr<const int>(alive_), context = context_, device = device_, line = deviceSeries_,
         host = std::weak_ptr<sdk::IMainAppService>(host_), logger = logger_, clock = &clock_, tile, outcome,
         listed = settings_.listedCodes] {
            switchHDRIfNeeded(*device, tile.isHDREnabled, host.lock().get(), *clock);
            auto api = std::make_shared<sdk::VCPAPI>(*clock);
            auto& manager = context->deviceManager();
            const auto targets = manager.writeTargets(*device).size();
            const auto failures = manager.setColorSyncVCPFunction(
                *device,
                [api, line](const sdk::MonitorHandle& handle, std::uint32_t value) {
                    return api->SetTavrin(handle, value, line);
                },
                tile.vcpCode, logger.get(), "[Pellora]Set Preset Mode " + tile.description);
            // A monitor that took no write, or does not answer the first read after it, ends the change:
            // each further exchange would cost it seconds of retries behind the overlay.
            outcome->written = static_cast<std::size_t>(failures) < targets;
            if (!outcome->written || alive.expired()) {
                return;
            }
            outcome->reading = readVCPParameterValue(logger.get(), device->handle(), line, *clock, listed);
        },
        [this, tile, outcome, finished = std::move(finished)] {
            PresetChangeResult result;
            const auto& reading = outcome->reading;
            result.answered = outcome->written && !reading.unansweredCode;
            // The monitor's answer decides: a change it did not take must not show the tile selected, nor
            // the rows and settings of the preset it did not take.
            if (reading.presetMode.wasRead) {
                const auto reported = static_cast<std::uint32_t>(reading.presetMode.curValue);
                if (deviceSeries_ == sdk::ProductLine::Velmor) {
                    showVelmorRowsFor(reported, settings_, context_->presetRows());
                }
                result.modeValue = reported;
                settings_.updateValues(reading);
                settings_.updateEnableState(logger_.get(), reported, deviceSeries_);
                result.selected = presetMatches(tile.vcpCode, reported, deviceSeries_);
            }
            auto notice = outcome->written ? noticeOf(reading, true) : MonitorNotice::didNotAnswer;
            if (notice == MonitorNotice::none && !result.selected &&
                asksFor(settings_.listedCodes, pictureModeCode(deviceSeries_))) {
                // Taken as a write, yet the monitor reports another preset, or none: it refused this one.
                notice = MonitorNotice::didNotTakeChange;
            }
            if (notice != MonitorNotice::none && logger_) {
                logger_->logWarning("[Pellora]Set Preset Mode " + tile.description +
                                    (notice == MonitorNotice::didNotTakeChange
                                         ? ": the monitor did not take it"
                                         : ": the monitor did not answer"));
            }
            publishNotice(settings_.notice, notice);
            running_ = false;
            if (finished) {
                finished(result);
            }
            busy_.end();
        });
    return true;
}

}  // namespace lumora::presets
