#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::multimonitor {

// The blank-separated tokens of the first "<code>(...)" group of a capability string (the group's
// text is at least one character up to the next ")"); nothing when no group matches. The code is
// compared case-sensitively, anywhere in the text.
std::optional<std::vector<std::string>> firstCapabilityGroup(std::string_view capabilities,
                                                             std::string_view code);

// A token as a hexadecimal integer with an optional sign; nothing when it is not one or overflows.
std::optional<std::int64_t> parseHexInteger(std::string_view token);

// What the monitor's VCP 0xF4 group offers: the tab is shown when `supported`; `modes` are layout
// indices (the F4 value minus one).
struct PIPPBPCapability {
    bool supported = false;
    std::vector<std::int64_t> modes;
    friend bool operator==(const PIPPBPCapability&, const PIPPBPCapability&) = default;
};

// What the monitor's VCP 0xF3 group offers; a token "01" means automatic ("Nimble KVM") switching.
struct KVMCapability {
    bool supported = false;
    bool nimbleKVM = false;
    friend bool operator==(const KVMCapability&, const KVMCapability&) = default;
};

// A token "FE" in a group declares the feature unsupported.
PIPPBPCapability parsePIPPBPCapability(std::string_view capabilities);
KVMCapability parseKVMCapability(std::string_view capabilities);

}  // namespace lumora::multimonitor
