/*
 * Offers monitor control as plain calls over SiliconDDC, handing it the channel's raw pointer and
 * this object's clock, and logs the monitor count, names and serial numbers it finds. VCP codes
 * and values out of range are turned away here, before anything reaches the channel. The display
 * and channel lists are stored in the object and refilled by PrepareAllMonitors.
 */
#include "lumora/monitor/silicon_ddc_func.h"

#include "lumora/contract/file_logger.h"
#include "lumora/monitor/silicon_ddc.h"
#include "lumora/platform/system_log.h"

namespace lumora::sdk {

namespace {
constexpr const char* kDdcLogCategory = "SiliconDDC";
}

SiliconDDCfunc::SiliconDDCfunc()
    : SiliconDDCfunc(DisplayManager::shared(), platform::systemClock(), sdkSystemLog()) {}

SiliconDDCfunc::SiliconDDCfunc(DisplayManager& manager, platform::Clock& clock, platform::SystemLog& log)
    : manager_(manager), clock_(clock), log_(log) {}

void SiliconDDCfunc::PrepareAllMonitors() {
    auto lists = manager_.prepareAllMonitors();
    allDisplays = std::move(lists.displays);
    allDisplaysService = std::move(lists.services);
}

std::vector<SiliconDDCfunc::Service> SiliconDDCfunc::GetAllMonitorService() {
    // Refills the stored lists first, so the returned copy is the manager's present answer and not
    // an earlier one.
    PrepareAllMonitors();
    log_.write(platform::SystemLogType::Info, kDdcLogCategory,
               "Found " + std::to_string(allDisplaysService.size()) + " monitor(s)");
    return allDisplaysService;
}

std::pair<std::string, std::string> SiliconDDCfunc::GetModelNameAndSerialNumber(const Service& service) {
    auto result = SiliconDDC::edidDisplayName(service.get(), clock_);
    log_.write(platform::SystemLogType::Info, kDdcLogCategory, "Model Name: " + result.first);
    log_.write(platform::SystemLogType::Info, kDdcLogCategory, "Serial Number: " + result.second);
    return result;
}

std::string SiliconDDCfunc::GetCapabilities(const Service& service) {
    // Text cut short by errors looks the same here as a complete string; readCapabilityString
    // tells the two apart.
    return SiliconDDC::readCapabilities(service.get(), clock_);
}

bool SiliconDDCfunc::GetVCPFeature(const Service& service, int vcp, std::uint16_t& current,
                                   std::uint16_t& max) {
    if (vcp < 0 || vcp > 0xFF) {
        return false;
    }
    return SiliconDDC::readVCP(service.get(), static_cast<std::uint8_t>(vcp), current, max, clock_);
}

bool SiliconDDCfunc::SetVCPFeature(const Service& service, int vcp, std::uint32_t value) {
    // Checked before the casts, which would drop the high bits: code 0x110 would become 0x10, and
    // value 0x10032 would go out as 0x0032.
    if (vcp < 0 || vcp > 0xFF || value > 0xFFFF) {
        return false;
    }
    return SiliconDDC::writeVCP(service.get(), static_cast<std::uint8_t>(vcp),
                                static_cast<std::uint16_t>(value), clock_);
}

std::vector<std::uint8_t> SiliconDDCfunc::GetEDID(const Service& service) {
    const auto block = SiliconDDC::readEDID(service.get(), clock_);
    // An empty vector stands for an EDID that could not be read.
    return block ? std::vector<std::uint8_t>(block->begin(), block->end()) : std::vector<std::uint8_t>{};
}

}  // namespace lumora::sdk
