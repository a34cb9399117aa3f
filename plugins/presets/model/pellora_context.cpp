/*
 * Keeps what one capability string was parsed into, and the mode rows of each line, behind a
 * single mutex. The getters hand out copies, which stay usable once the lock is gone and do not
 * follow later stores.
 */
#include "model/pellora_context.h"

#include "lumora/contract/logger.h"

namespace lumora::presets {

std::optional<VCPCodeMap> PelloraContext::storeCapabilityString(const std::string& capabilities,
                                                                sdk::ILogger* logger) {
    auto entries = capabilitesFunc::parseCapabilityString(capabilities);
    const auto vcp = entries.find("vcp");
    std::optional<VCPCodeMap> codes;
    if (vcp != entries.end()) {
        codes = capabilitesFunc::parseVCPCodeList(vcp->second);
    } else if (logger) {
        logger->logWarning("[Pellora]capabilitesFunc.capabilitiesDict is nil");
    }
    // Parsing ends before the lock is taken, so a reader waits only for the assignments and sees
    // both maps change together.
    std::lock_guard lock(mutex_);
    capabilitiesDict_ = std::move(entries);
    // Copied, not moved: `codes` is still to be returned.
    vcpCodes_ = codes.value_or(VCPCodeMap{});
    return codes;
}

CapabilityEntries PelloraContext::capabilitiesDict() const {
    std::lock_guard lock(mutex_);
    return capabilitiesDict_;
}

VCPCodeMap PelloraContext::vcpCodes() const {
    std::lock_guard lock(mutex_);
    return vcpCodes_;
}

void PelloraContext::setModeRows(sdk::ProductLine line, ModeCapabilityRows rows) {
    std::lock_guard lock(mutex_);
    modeRows_[line] = std::move(rows);
}

ModeCapabilityRows PelloraContext::modeRows(sdk::ProductLine line) const {
    std::lock_guard lock(mutex_);
    const auto found = modeRows_.find(line);
    return found == modeRows_.end() ? ModeCapabilityRows{} : found->second;
}

}  // namespace lumora::presets
