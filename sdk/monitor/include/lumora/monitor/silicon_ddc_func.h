#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumora/monitor/display_manager.h"
#include "lumora/platform/clock.h"

namespace lumora::platform {
class SystemLog;
}

namespace lumora::sdk {

// The whole Apple-silicon-style path for other deliverables: list and bind the displays, then talk
// DDC/CI to a bound channel. Blocks the caller; one object per caller thread.
class SiliconDDCfunc {
public:
    using Service = std::shared_ptr<platform::I2CChannel>;

    SiliconDDCfunc();  // on DisplayManager::shared(), the system clock and the SDK's system log
    SiliconDDCfunc(DisplayManager& manager, platform::Clock& clock, platform::SystemLog& log);
    virtual ~SiliconDDCfunc() = default;

    std::vector<DisplayPtr> allDisplays;
    std::vector<Service> allDisplaysService;

    // Refreshes, numbers and binds the displays, then copies the manager's lists.
    virtual void PrepareAllMonitors();
    virtual std::vector<Service> GetAllMonitorService();
    // (name, serial) from the EDID; two empty texts when it cannot be read.
    virtual std::pair<std::string, std::string> GetModelNameAndSerialNumber(const Service& service);
    virtual std::string GetCapabilities(const Service& service);
    // vcp must be 0-255 and value below 65536; other calls fail without monitor traffic.
    virtual bool GetVCPFeature(const Service& service, int vcp, std::uint16_t& current, std::uint16_t& max);
    virtual bool SetVCPFeature(const Service& service, int vcp, std::uint32_t value);
    virtual std::vector<std::uint8_t> GetEDID(const Service& service);

private:
    DisplayManager& manager_;
    platform::Clock& clock_;
    platform::SystemLog& log_;
};

}  // namespace lumora::sdk
