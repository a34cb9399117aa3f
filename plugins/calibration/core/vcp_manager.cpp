/*
 * Sends the plug-in's commands to a monitor through the shared VCPAPI and reports the outcome in
 * the form each caller needs. Each command first checks that there is a monitor with a handle and
 * otherwise returns without touching the bus. Most then pass a small lambda around the matching
 * API call to the retry helpers, with a retry count and a label; the on-screen-display write calls
 * the API directly.
 */
#include "vcp_manager.h"

#include "log_text.h"
#include "lumora/monitor/vcp_retry.h"

namespace lumora::calibration {
namespace {

constexpr std::uint32_t kTakeControlValue = 0x0101;
// Control is attempted with a single try, while the other retried commands use kRetries.
constexpr int kTakeControlRetries = 1;
constexpr int kRetries = 10;

// Folds "no monitor" and "monitor without a handle" into one null result, so callers need a single
// test.
sdk::MonitorHandle handleOf(const sdk::LumoraDevicePtr& monitor) {
    return monitor ? monitor->handle() : nullptr;
}

}  // namespace

bool isSameMonitor(const sdk::LumoraDevicePtr& a, const sdk::LumoraDevicePtr& b) {
    // The pointer comparison covers the same record and two nulls; after it, both must be set
    // before their contents are compared. One null and one set record are different monitors.
    return a == b || (a && b && *a == *b);
}

VCPManager::VCPManager(sdk::LoggerPtr logger, std::shared_ptr<sdk::VCPAPI> vcpAPI)
    : logger_(std::move(logger)), vcpAPI_(std::move(vcpAPI)) {}

std::string VCPManager::capabilities(const sdk::LumoraDevicePtr& monitor, const std::string& dataFolder) {
    if (!monitor || !monitor->handle()) {
        return {};
    }
    return vcpAPI_->GetCapabilitiesString(*monitor, dataFolder, logger_.get());
}

bool VCPManager::takeControl(const sdk::LumoraDevicePtr& monitor) {
    // Logged before the handle check, so the line appears even when there is no monitor to write
    // to.
    if (logger_) {
        logger_->logDebug(std::string(kLogPrefix) + " Attempt to take control from the MCU");
    }
    const auto handle = handleOf(monitor);
    if (!handle) {
        return false;
    }
    return sdk::SetVCPValueChecked(
        handle, kTakeControlRetries,
        [this](const sdk::MonitorHandle& h, std::uint32_t v) {
            return vcpAPI_->SetChromasetControlMode(h, v);
        },
        kTakeControlValue, logger_.get(), "Set Chromaset Control Mode");
}

void VCPManager::setPresetMode(const sdk::LumoraDevicePtr& monitor, std::uint32_t value) {
    const auto handle = handleOf(monitor);
    if (!handle) {
        return;
    }
    // Calibration runs on the professional line only; the process's recorded line belongs to the
    // presets page last shown and may name another monitor's line.
    sdk::SetVCPValue(
        handle, kRetries,
        [this](const sdk::MonitorHandle& h, std::uint32_t v) {
            return vcpAPI_->SetTavrin(h, v, sdk::ProductLine::Velmor);
        },
        value, logger_.get(), "Set Preset Mode");
}

std::optional<std::uint32_t> VCPManager::getShortcuts(const sdk::LumoraDevicePtr& monitor) {
    const auto handle = handleOf(monitor);
    if (!handle) {
        return std::nullopt;
    }
    // Stays empty unless the value callback runs, which is how a failed read is told apart from a
    // reading of 0. The helper delivers a double, which holds a 32-bit value exactly; the maximum
    // is ignored.
    std::optional<std::uint32_t> value;
    sdk::GetVCPValue(
        handle, kRetries,
        [this](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
            return vcpAPI_->GetShortcuts(h, current, max);
        },
        [&value](double current) { value = static_cast<std::uint32_t>(current); }, [](double) {},
        logger_.get(), "Get Shortcuts");
    return value;
}

bool VCPManager::setShortcuts(const sdk::LumoraDevicePtr& monitor, std::uint32_t value) {
    const auto handle = handleOf(monitor);
    if (!handle) {
        return false;
    }
    return sdk::SetVCPValueChecked(
        handle, kRetries,
        [this](const sdk::MonitorHandle& h, std::uint32_t v) { return vcpAPI_->SetShortcuts(h, v); }, value,
        logger_.get(), "Set Shortcuts");
}

void VCPManager::setOSDInstruction(const sdk::LumoraDevicePtr& monitor, ShortcutFuntions key) {
    sendOSDOperation(monitor, osdOperateFor(key));
}

void VCPManager::sendOSDOperation(const sdk::LumoraDevicePtr& monitor, sdk::VCPAPI::OSDOperate operation) {
    const auto handle = handleOf(monitor);
    if (!handle) {
        return;
    }
    // The write comes first in the condition, so it is sent whether or not there is a logger.
    if (!vcpAPI_->SetOSDInstruction(handle, operation) && logger_) {
        logger_->logDebug(std::string(kLogPrefix) + " SetOSDInstruction: failed");
    }
}

}  // namespace lumora::calibration
