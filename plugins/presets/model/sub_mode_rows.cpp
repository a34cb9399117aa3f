/*
 * Runs the two rows of three sub-mode buttons: it reads the monitor's picture mode, works out
 * which button that names, and writes a new value on a press. Monitor traffic goes through the
 * work queue, and the callbacks that touch the controller receive the results. A press selects its
 * button at once, writes, re-reads the monitor into the shared settings, and then takes the
 * selection from those settings. The bit layout ties both directions together: the preset sits
 * above the low byte, the HDR sub-mode in it.
 */
#include "model/sub_mode_rows.h"

#include "lumora/monitor/vcp_retry.h"
#include "model/monitor_work_queue.h"
#include "model/no_answer.h"
#include "model/pellora_context.h"
#include "model/picture_reading.h"
#include "model/picture_settings.h"
#include "model/preset_catalogue.h"
#include "model/retry_limit.h"

namespace lumora::presets {

namespace {

// The position in the array is the index that press() and valueFor() take, and the raw value is
// what selectedButton is compared with, so reordering changes what an index writes.
constexpr std::array<SubModeRowController::Button, 3> kHDRButtons{{
    {"HDR Optimal", rawValue(HDRSubMode::hdrPQOptimized)},
    {"HDR Clip", rawValue(HDRSubMode::hdrPQClip)},
    {"HDR Basic", rawValue(HDRSubMode::hdrPQBasic)},
}};
constexpr std::array<SubModeRowController::Button, 3> kP3Buttons{{
    {"DCI-P3", rawValue(VelmorPreset::dciP3)},
    {"Display-P3", rawValue(VelmorPreset::displayP3)},
    {"M Model-P3", rawValue(VelmorPreset::mModelP3)},
}};

// Carries a read from the queue to the selection. The flag keeps a failed or skipped read apart
// from a monitor that really reported 0.
struct ModeRead {
    bool wasRead = false;
    std::uint32_t value = 0;
};

// When the write fails, reading stays default-constructed and written tells the result callback
// why.
struct PressOutcome {
    bool written = false;
    vcpParameterValue reading;
};

}  // namespace

// The queue, settings and clock are kept by reference and must outlive the controller. busy_ is
// built from settings_, which works because settings_ is declared before it.
SubModeRowController::SubModeRowController(Row row, MonitorWorkQueue& work,
                                           TavoUIModeControlSettings& settings, sdk::LumoraDevicePtr device,
                                           sdk::ProductLine deviceSeries, sdk::LoggerPtr logger,
                                           platform::Clock& clock, sdk::MainAppServicePtr host)
    : row_(row),
      work_(work),
      settings_(settings),
      device_(std::move(device)),
      deviceSeries_(deviceSeries),
      logger_(std::move(logger)),
      clock_(clock),
      busy_(settings_.context().busyOverlay(), std::move(host)) {}

const std::array<SubModeRowController::Button, 3>& SubModeRowController::buttons(Row row) {
    return row == Row::hdr ? kHDRButtons : kP3Buttons;
}

// The job captures copies and the clock's address, not the controller, so it can run after the
// controller is gone. alive_ goes to the queue with it to guard the result callback, which does
// use the controller.
void SubModeRowController::appear() {
    work_.run<ModeRead>(
        alive_,
        [handle = device_ ? device_->handle() : nullptr, logger = logger_, clock = &clock_,
         line = deviceSeries_, listed = settings_.listedCodes] {
            ModeRead read;
            // A monitor that does not list the picture mode code is not asked. The read stays
            // marked as unread, so buttonFor() clears the selection.
            if (!asksFor(listed, pictureModeCode(line))) {
                return read;
            }
            sdk::VCPAPI api(*clock);
            sdk::GetVCPValue(
                handle, kRetryLimit,
                [&api, line](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
                    return api.GetTavrin(h, current, max, line);
                },
                [&read](double current) {
                    read.wasRead = true;
                    read.value = static_cast<std::uint32_t>(current);
                },
                [](double) {}, logger.get(), "[Pellora]get presetMode");
            return read;
        },
        [this](ModeRead read) { selectedButton.set(buttonFor(read.wasRead, read.value)); });
}

// Splits the value by row. For 0x1203 the HDR row looks up 0x03 and the P3 row 0x12. The P3 row
// returns whatever preset the lookup accepts, which need not be one of its three buttons.
std::optional<std::uint32_t> SubModeRowController::buttonFor(bool wasRead, std::uint32_t value) const {
    // A value never read names no button (it would show the first one as the monitor's).
    if (!wasRead) {
        return std::nullopt;
    }
    if (row_ == Row::hdr) {
        if (auto sub = presetFromRaw<HDRSubMode>(value & 0xFF)) {
            return rawValue(*sub);
        }
    } else if (auto preset = presetFromRaw<VelmorPreset>(value >> 8)) {
        return rawValue(*preset);
    }
    return std::nullopt;
}

// An index past the last button gives no value, so press() can pass its argument on unchecked. The
// P3 value is the bare preset number and does not depend on the current mode.
std::optional<std::uint32_t> SubModeRowController::valueFor(std::size_t index) const {
    if (index >= buttons().size()) {
        return std::nullopt;
    }
    const auto& button = buttons()[index];
    if (row_ == Row::p3) {
        return button.rawValue;
    }
    const auto current = static_cast<std::uint32_t>(settings_.presetMode.get().curValue);
    if (!hasHDRSubModes((current >> 8) & 0xFF)) {
        return std::nullopt;
    }
    // Keeps the preset bits and replaces the low byte: a current 0x1201 with sub-mode 0x03 becomes
    // 0x1203.
    return (current & ~0xFFu) | button.rawValue;
}

bool SubModeRowController::press(std::size_t index) {
    const auto value = valueFor(index);
    if (!value) {
        return false;
    }
    const auto& button = buttons()[index];
    // Shown at once; the monitor's report after the write decides.
    selectedButton.set(button.rawValue);
    busy_.show();
    // The token is captured weakly, so a waiting job does not make a closed controller look alive.
    // The button's value and label are copied because the job outlives this call.
    work_.runWrite<PressOutcome>(
        alive_,
        [alive = std::weak_ptr<const int>(alive_), handle = device_ ? device_->handle() : nullptr,
         logger = logger_, clock = &clock_, line = deviceSeries_, value = *value,
         label = std::string(button.label), listed = settings_.listedCodes] {
            sdk::VCPAPI api(*clock);
            PressOutcome outcome;
            outcome.written = sdk::SetVCPValueChecked(
                handle, kRetryLimit,
                [&api, line](const sdk::MonitorHandle& h, std::uint32_t v) {
                    return api.SetTavrin(h, v, line);
                },
                value, logger.get(), label);
            // Nobody is left to show a re-read, and a monitor that took no write would not answer it.
            if (alive.expired() || !outcome.written) {
                return outcome;
            }
            outcome.reading = readVCPParameterValue(logger.get(), handle, line, *clock, listed);
            return outcome;
        },
        [this, pressed = button.rawValue, label = std::string(button.label)](PressOutcome outcome) {
            const auto& reading = outcome.reading;
            // The settings take the new reading first, because the selection below is computed
            // from them and not from the outcome.
            settings_.updateValues(reading);
            auto notice = outcome.written ? noticeOf(reading, true) : MonitorNotice::didNotAnswer;
            // The selection returns to what the monitor reports (or last reported, when it said nothing).
            const auto selected = buttonFor(settings_.presetModeWasRead.get(),
                                            static_cast<std::uint32_t>(settings_.presetMode.get().curValue));
            // A mismatch counts as a refusal only if the monitor lists the picture mode code;
            // otherwise the re-read had no fresh mode to compare with. An earlier notice, such as
            // no answer, is kept.
            if (notice == MonitorNotice::none && selected != pressed &&
                asksFor(settings_.listedCodes, pictureModeCode(deviceSeries_))) {
                notice = MonitorNotice::didNotTakeChange;
            }
            if (notice != MonitorNotice::none && logger_) {
                logger_->logWarning(
                    "[Pellora]" + label + ": the monitor " +
                    (notice == MonitorNotice::didNotTakeChange ? "did not take it" : "did not answer"));
            }
            // Replaces the selection shown at the press, so a button the monitor did not take
            // loses its highlight before the overlay ends.
            selectedButton.set(selected);
            publishNotice(settings_.notice, notice);
            busy_.end();
        });
    return true;
}

}  // namespace lumora::presets
