#include "model/layout_mode.h"

namespace lumora::veyra {

std::optional<LayoutMode> layoutModeFromRaw(std::int64_t raw) {
    // One unsigned comparison: negative values wrap to large ones.
    if (static_cast<std::uint64_t>(raw) < 7) {
        return static_cast<LayoutMode>(raw);
    }
    return std::nullopt;
}

std::optional<VirtualScreenRatios> ratioFromRaw(std::int64_t raw) {
    for (const auto& info : kVirtualScreenRatios) {
        if (info.rawValue == raw) {
            return info.ratio;
        }
    }
    return std::nullopt;
}

}  // namespace lumora::veyra
