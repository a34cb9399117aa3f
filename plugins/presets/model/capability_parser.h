#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::presets {

// Top-level key(value) entries of a capability string, key as written.
using CapabilityEntries = std::map<std::string, std::string>;
// VCP codes of the "vcp" entry, each with the values listed for it, in their order.
using VCPCodeMap = std::map<std::string, std::vector<std::string>>;

// The two parse operations of a monitor's DDC/CI capability string. Pure functions; any thread.
struct capabilitesFunc {
    capabilitesFunc() = delete;

    // Every match of (\w+)\(([^()]*(?:\([^()]*\)[^()]*)*)\) over the text, leftmost first and
    // non-overlapping, with ASCII word characters: a value may hold one level of nested parentheses.
    // A later entry with the same key replaces the earlier one. Scanned by hand, in one pass without
    // recursion, so that no input can exhaust the stack.
    static CapabilityEntries parseCapabilityString(std::string_view text);

    // The value of the "vcp" entry split into codes and their value groups. A code token that is an
    // even run of more than two hex digits stands for consecutive two-digit codes, the last of which
    // takes the token's value group.
    static VCPCodeMap parseVCPCodeList(std::string_view text);
};

}  // namespace lumora::presets
