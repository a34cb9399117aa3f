#include "vcp_manager.h"

#include "log_text.h"
#include "lumora/monitor/vcp_retry.h"

namespace lumora::calibration {
namespace {

constexpr std::uint32_t kTakeControlValue = 0x0101;
constexpr int kTakeControlRetries = 1;
constexpr int kRetries = 10;

}  // namespace

VCPManager::VCPManager(sdk::LoggerPtr logger, std::shared_ptr<sdk::VCPAPI> vcpAPI)
    : logger_(std::move(logger)), vcpAPI_(std::move(vcpAPI)) {}

sdk::LumoraDevicePtr VCPManager::device() const {
    std::lock_guard lock(mutex_);
    return device_;
}

void VCPManager::setDevice(sdk::LumoraDevicePtr device) {
    std::lock_guard lock(mutex_);
    device_ = std::move(device);
}

sdk::MonitorHandle VCPManager::handle() const {
    const auto monitor = device();
    return monitor ? monitor->handle() : nullptr;
}

std::string VCPManager::capabilities(const std::string& dataFolder) {
    const auto monitor = device();
    if (!monitor || !monitor->handle()) {
        return {};
    }
    return vcpAPI_->GetCapabilitiesString(*monitor, dataFolder, logger_.get());
}

bool VCPManager::takeControl() {
    if (logger_) {
        logger_->logDebug(std::string(kLogPrefix) + " Attempt to take control from the MCU");
    }
    const auto monitor = handle();
    if (!monitor) {
        return false;
    }
    return sdk::SetVCPValueChecked(
        monitor, kTakeControlRetries,
        [this](const sdk::MonitorHandle& h, std::uint32_t v) {
            return vcpAPI_->SetChromasetControlMode(h, v);
        },
        kTakeControlValue, logger_.get(), "Set Chromaset Control Mode");
}

void VCPManager::setPresetMode(std::uint32_t value) {
    const auto monitor = handle();
    if (!monitor) {
        return;
    }
    // Calibration runs on the professional line only; the process's recorded line belongs to the
    // presets page last shown and may name another monitor's line.
    sdk::SetVCPValue(
        monitor, kRetries,
        [this](const sdk::MonitorHandle& h, std::uint32_t v) {
            return vcpAPI_->SetTavrin(h, v, sdk::ProductLine::Velmor);
        },
        value, logger_.get(), "Set Preset Mode");
}

std::optional<std::uint32_t> VCPManager::getShortcuts() {
    const auto monitor = handle();
    if (!monitor) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> value;
    sdk::GetVCPValue(
        monitor, kRetries,
        [this](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
            return vcpAPI_->GetShortcuts(h, current, max);
        },
        [&value](double current) { value = static_cast<std::uint32_t>(current); }, [](double) {},
        logger_.get(), "Get Shortcuts");
    return value;
}

bool VCPManager::setShortcuts(std::uint32_t value) {
    const auto monitor = handle();
    if (!monitor) {
        return false;
    }
    return sdk::SetVCPValueChecked(
        monitor, kRetries,
        [this](const sdk::MonitorHandle& h, std::uint32_t v) { return vcpAPI_->SetShortcuts(h, v); }, value,
        logger_.get(), "Set Shortcuts");
}

void VCPManager::setOSDInstruction(ShortcutFuntions key) { sendOSDOperation(osdOperateFor(key)); }

void VCPManager::sendOSDOperation(sdk::VCPAPI::OSDOperate operation) {
    const auto monitor = handle();
    if (!monitor) {
        return;
    }
    if (!vcpAPI_->SetOSDInstruction(monitor, operation) && logger_) {
        logger_->logDebug(std::string(kLogPrefix) + " SetOSDInstruction: failed");
    }
}

}  // namespace lumora::calibration
