#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumora::sdk {

// The monitor operations over the framebuffer I2C layer (framebuffer_i2c.h), keyed by framebuffer
// number. Blocks the caller like the layer.
class FramebufferDDCfunc {
public:
    FramebufferDDCfunc() = default;
    virtual ~FramebufferDDCfunc() = default;

    std::vector<std::uint32_t>& frameBufferArray() { return frameBufferArray_; }
    void setFrameBufferArray(std::vector<std::uint32_t> array) { frameBufferArray_ = std::move(array); }

    // Screen number to framebuffer, for every screen the layer knows (none on Linux).
    virtual std::map<std::uint32_t, std::uint32_t> GetAllMonitorService();
    // (name, serial) from the EDID; two empty texts when it cannot be read.
    virtual std::pair<std::string, std::string> GetModelNameAndSerialNumber(std::uint32_t service);
    // The capability string; empty when it cannot be read whole.
    virtual std::string GetCapabilities(std::uint32_t service);
    // Codes outside 0-255 and values outside 0-65535 are refused before anything reaches the monitor.
    virtual bool GetVCPFeature(std::uint32_t service, int vcp, std::uint16_t& current, std::uint16_t& max);
    virtual bool SetVCPFeature(std::uint32_t service, int vcp, std::uint32_t value);
    // The 128 EDID bytes, or an empty list.
    virtual std::vector<std::uint8_t> GetEDID(std::uint32_t service);

private:
    std::vector<std::uint32_t> frameBufferArray_;
};

}  // namespace lumora::sdk
