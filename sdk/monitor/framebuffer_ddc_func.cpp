/*
 * Gives the C-style framebuffer functions a C++ face that returns strings, vectors and maps.
 * Failure becomes an empty result or false, and arguments are range-checked before they are
 * narrowed.
 */
#include "lumora/monitor/framebuffer_ddc_func.h"

#include "lumora/monitor/framebuffer_i2c.h"

namespace lumora::sdk {

namespace {

// Room for the longest string the layer reads (100 chunks of 32 bytes), so it is never cut.
constexpr std::size_t kCapabilityCapacity = 100 * 32 + 1;
// Four descriptors of at most 13 characters each.
constexpr std::size_t kDescriptorTextCapacity = 4 * 13 + 1;

}  // namespace

std::map<std::uint32_t, std::uint32_t> FramebufferDDCfunc::GetAllMonitorService() {
    // 255 is the most a uint8_t count can report, which also lets the loop's uint8_t index reach
    // its end.
    std::vector<FramebufferEntry> entries(255);
    std::uint8_t count = 0;
    InitAllMonitorFramebufferImpl(entries.data(), static_cast<std::uint32_t>(entries.size()), &count);
    std::map<std::uint32_t, std::uint32_t> services;
    for (std::uint8_t i = 0; i < count; ++i) services[entries[i].screenNumber] = entries[i].framebuffer;
    return services;
}

std::pair<std::string, std::string> FramebufferDDCfunc::GetModelNameAndSerialNumber(std::uint32_t service) {
    // Must start zeroed, because the callee appends to the strings it is given.
    char name[kDescriptorTextCapacity] = {};
    char serial[kDescriptorTextCapacity] = {};
    if (GetModelNameAndSNImpl(service, name, sizeof name, serial, sizeof serial) != 0) return {};
    return {name, serial};
}

std::string FramebufferDDCfunc::GetCapabilities(std::uint32_t service) {
    std::string text(kCapabilityCapacity, '\0');
    std::uint16_t length = 0;
    if (GetCapabilitiesRequestImpl(service, text.data(), text.size(), &length) != 0) return {};
    // Cuts at the first NUL; length counts the bytes the monitor sent, not the text stored.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

bool FramebufferDDCfunc::GetVCPFeature(std::uint32_t service, int vcp, std::uint16_t& current,
                                       std::uint16_t& max) {
    // Without this check, 256 would narrow to code 0.
    if (vcp < 0 || vcp > 255) return false;
    std::uint16_t readCurrent = 0;
    std::uint16_t readMax = 0;
    // Here 1 means success, unlike the other calls. The callee zeroes its outputs first, so locals
    // preserve the caller's values on failure.
    if (GetVCPCommandImpl(service, static_cast<std::uint8_t>(vcp), &readCurrent, &readMax) != 1) return false;
    current = readCurrent;
    max = readMax;
    return true;
}

bool FramebufferDDCfunc::SetVCPFeature(std::uint32_t service, int vcp, std::uint32_t value) {
    if (vcp < 0 || vcp > 255 || value > 0xFFFF) return false;
    // True means the write went out; no reply confirms it.
    return SetVCPCommandImpl(service, static_cast<std::uint8_t>(vcp), static_cast<std::uint16_t>(value)) == 0;
}

std::vector<std::uint8_t> FramebufferDDCfunc::GetEDID(std::uint32_t service) {
    // GetEDIDImpl takes no size and writes exactly 128 bytes.
    std::vector<std::uint8_t> edid(128);
    if (GetEDIDImpl(service, edid.data()) != 0) return {};
    return edid;
}

}  // namespace lumora::sdk
