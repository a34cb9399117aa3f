#include "model/picture_page_controller.h"

#include "lumora/monitor/vcp_retry.h"
#include "model/busy_overlay.h"
#include "model/compare_settings.h"
#include "model/monitor_work_queue.h"
#include "model/no_answer.h"
#include "model/pellora_context.h"
#include "model/picture_reading.h"
#include "model/product_line_table.h"
#include "model/retry_limit.h"

namespace lumora::presets {

namespace {

// What the support check found: a monitor that did not answer is told apart from one of another series.
struct SupportCheck {
    bool supported = false;
    bool answered = true;
};

// The monitor's series identity (VCP 0xEF) is the maker's; lines without picture presets never pass.
SupportCheck checkSupport(const sdk::LumoraDevice& device, sdk::ILogger* logger, platform::Clock& clock,
                          const PicturePageController::SeriesCheck& isMakersSeries) {
    const auto line = productLineForDisplayName(device.displayName());
    if (!line || *line == sdk::ProductLine::NONE || *line == sdk::ProductLine::LightBar) {
        return {false, true};
    }
    sdk::VCPAPI api(clock);
    std::uint32_t value = 0;
    const auto result = sdk::GetVCPValue(
        device.handle(), kRetryLimit,
        [&api](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
            api.GetMonitorSupport(h, current, max);
            return api.lastReadResult();
        },
        [&value](double current) { value = static_cast<std::uint32_t>(current); }, [](double) {}, logger,
        "[Pellora]GetMonitorSupport");
    if (result == sdk::SiliconDDC::VCPReadResult::NoAnswer) {
        return {false, false};
    }
    return {isMakersSeries ? isMakersSeries(value) : api.IsKAVOVendor(value), true};
}

// What a Reset came to, handed from the monitor queue to the main queue.
struct ResetOutcome {
    bool written = false;  // at least one monitor of the fan-out took the write
    vcpParameterValue reading;
};

}  // namespace

PicturePageController::PicturePageController(std::shared_ptr<PelloraContext> context, MonitorWorkQueue& work,
                                             sdk::LumoraDevicePtr device, sdk::MainAppServicePtr host,
                                             sdk::LoggerPtr logger, sdk::BundlePtr bundle,
                                             platform::Clock& clock, SeriesCheck isMakersSeries)
    : context_(std::move(context)),
      work_(work),
      device_(std::move(device)),
      host_(std::move(host)),
      logger_(std::move(logger)),
      bundle_(std::move(bundle)),
      clock_(clock),
      isMakersSeries_(std::move(isMakersSeries)),
      deviceSeries_(productLineOrNone(device_ ? device_->displayName() : std::string{})),
      settings_(context_),
      busy_(context_->busyOverlay(), host_) {}

const char* PicturePageController::pageTitle(sdk::ProductLine line) { return featureNameForLine(line); }

const char* PicturePageController::modeRowLabel(sdk::ProductLine line) {
    switch (line) {
        case sdk::ProductLine::Gaming:
            return "Mode settings";
        case sdk::ProductLine::MainStream:
        case sdk::ProductLine::Portable:
            return "Standard mode settings";
        case sdk::ProductLine::Velmor:
        case sdk::ProductLine::LightBar:
        case sdk::ProductLine::NONE:
            break;
    }
    return "";
}

void PicturePageController::appear() {
    busy_.show();
    const auto handle = device_ ? device_->handle() : nullptr;
    if (!handle && logger_) {
        logger_->logWarning("[Pellora]deviceHandle is nil, cannot proceed with checkIsKAVOSupport.");
    }
    auto check = std::make_shared<SupportCheck>(SupportCheck{false, true});
    work_.run(
        alive_,
        [check, device = device_, handle, logger = logger_, clock = &clock_, isMakers = isMakersSeries_] {
            if (handle) *check = checkSupport(*device, logger.get(), *clock, isMakers);
        },
        [this, check, handle] {
            const auto supported = std::make_shared<bool>(check->supported);
            if (handle) {
                context_->isSupportedMonitor.set(*supported);
                // A monitor that did not answer is said so, not called unsupported: it may be ours with
                // DDC/CI off. Nothing more is asked of it for this load.
                showPopup.set(!*supported && check->answered);
                if (!check->answered) {
                    publishNotice(settings_.notice, MonitorNotice::didNotAnswer);
                }
            }
            if (logger_) {
                logger_->logDebug("self.deviceSeries:" + std::string(productLineName(deviceSeries_)));
                logger_->logInformation("[Pellora]DeviceName: " +
                                        (device_ ? "Optional(\"" + device_->displayName() + "\")" : "nil"));
            }
            sdk::DeviceStatus::Series.store(deviceSeries_);
            if (logger_) {
                logger_->logInformation("[Pellora]DeviceSeries: " +
                                        std::string(productLineName(deviceSeries_)));
            }
            if (!*supported) {
                updateVisibilityForLine(sdk::ProductLine::NONE);
                busy_.end();
                return;
            }
            // Not the host itself: a load still under way at a quit would keep the host, and with it every
            // plug-in and this monitor queue, past the end of main.
            work_.run<PageLoad>(
                alive_,
                [context = context_, device = device_,
                 dataFolder = host_ ? host_->dataFolder() : std::string{}, logger = logger_, bundle = bundle_,
                 clock = &clock_, line = deviceSeries_] {
                    sdk::VCPAPI api(*clock);
                    const auto read = api.GetCapabilities(*device, dataFolder, logger.get());
                    const std::string& capabilities = read.text;
                    if (logger) {
                        logger->logInformation("[Pellora] paserCapabilityStringMain capabilitiesString: " +
                                               capabilities);
                    }
                    PageLoad load;
                    load.capabilitiesWhole = read.whole || capabilities.empty();
                    const auto codes = context->storeCapabilityString(capabilities, logger.get());
                    load.vcpCodes = codes.value_or(VCPCodeMap{});
                    load.listed = listedCodesOf(codes);
                    load.reading =
                        readVCPParameterValue(logger.get(), device->handle(), line, *clock, load.listed);
                    ModeConfigPaser::loadModeCapability(*context, line, logger.get(), bundle);
                    return load;
                },
                [this](PageLoad load) { applyLoaded(std::move(load)); });
        });
}

void PicturePageController::applyLoaded(PageLoad load) {
    vcpCodes_ = std::move(load.vcpCodes);
    settings_.listedCodes = std::move(load.listed);
    // The support check ahead of the load was answered: a code left unanswered now is a monitor that
    // stopped answering, not one with DDC/CI off.
    context_->capabilitiesWhole.set(load.capabilitiesWhole);
    publishNotice(settings_.notice,
                  load.capabilitiesWhole ? noticeOf(load.reading, true) : MonitorNotice::capabilitiesCut);
    settings_.updateValues(load.reading);
    updateVisibilityForLine(deviceSeries_);
    settings_.updateEnableState(
        logger_.get(), static_cast<std::uint32_t>(settings_.presetMode.get().curValue), deviceSeries_);
    isLoaded.set(true);
    busy_.end();
}

void PicturePageController::updateVisibilityForLine(sdk::ProductLine line) {
    settings_.updateVisibility(line, vcpCodes_);
    updateVelmorSubModeFlags();
}

void PicturePageController::updateVelmorSubModeFlags() {
    if (deviceSeries_ != sdk::ProductLine::Velmor) {
        return;
    }
    const auto value = static_cast<std::uint32_t>(settings_.presetMode.get().curValue);
    const auto preset = presetFromRaw<VelmorPreset>((value >> 8) & 0xFF);
    const auto sub = presetFromRaw<HDRSubMode>(value & 0xFF);
    if (!preset || !sub) {
        return;
    }
    const auto& rows = context_->presetRows();
    if (*preset == VelmorPreset::dciP3 || *preset == VelmorPreset::displayP3 ||
        *preset == VelmorPreset::mModelP3) {
        if (*sub == HDRSubMode::none) {
            settings_.velmorP3_isVisible.set(rows.row(VelmorPreset::displayP3)->isVisible ||
                                             rows.row(VelmorPreset::mModelP3)->isVisible);
        }
    } else if (*preset == VelmorPreset::hdrPQDCI || *preset == VelmorPreset::hdrPQBT2020 ||
               *preset == VelmorPreset::hdr) {
        if (*sub == HDRSubMode::hdrPQOptimized || *sub == HDRSubMode::hdrPQClip ||
            *sub == HDRSubMode::hdrPQBasic) {
            settings_.velmorHDR_isVisible.set(true);
        }
    }
}

void PicturePageController::reset() {
    busy_.show();
    // The user's Reset reaches the monitor even when the page goes before the monitor queue gets to it.
    work_.runWrite<ResetOutcome>(
        alive_,
        [alive = std::weak_ptr<const int>(alive_), context = context_, device = device_, logger = logger_,
         clock = &clock_, line = deviceSeries_, listed = settings_.listedCodes] {
            ResetOutcome outcome;
            if (!device) {
                return outcome;
            }
            auto api = std::make_shared<sdk::VCPAPI>(*clock);
            auto& manager = context->deviceManager();
            const auto failures = manager.setColorSyncVCPFunction(
                *device, [api](const sdk::MonitorHandle& h, std::uint32_t v) { return api->SetReset(h, v); },
                1, logger.get(), "[Pellora]Reset");
            outcome.written = static_cast<std::size_t>(failures) < manager.writeTargets(*device).size();
            // A monitor that took no write would leave the re-read to its waits.
            if (alive.expired() || !outcome.written) {
                return outcome;
            }
            outcome.reading = readVCPParameterValue(logger.get(), device->handle(), line, *clock, listed);
            return outcome;
        },
        [this](ResetOutcome outcome) {
            publishNotice(settings_.notice,
                          outcome.written ? noticeOf(outcome.reading, true) : MonitorNotice::didNotAnswer);
            settings_.updateValues(outcome.reading);
            busy_.end();
        });
}

void PicturePageController::comparePressed() {
    if (isPress_) {
        return;
    }
    isPress_ = true;
    writeCompareOnMonitorQueue(swapCompared(settings_, true));
}

void PicturePageController::compareReleased() {
    isPress_ = false;
    writeCompareOnMonitorQueue(swapCompared(settings_, false));
}

void PicturePageController::writeCompareOnMonitorQueue(std::vector<CompareWrite> writes) const {
    if (writes.empty()) {
        return;
    }
    // Behind the writes already waiting there; posted without the page's token, so that a release
    // still puts the user's values back when the page goes meanwhile.
    work_.monitorQueue().post([handle = device_ ? device_->handle() : nullptr, writes = std::move(writes),
                               logger = logger_,
                               clock = &clock_] { writeCompared(handle, writes, logger.get(), *clock); });
}

}  // namespace lumora::presets
