#include "lumora/platform/display_settings.h"

namespace lumora::platform {

void SimulatedDisplaySettings::setDisplays(std::vector<PanelDisplay> displays) {
    std::lock_guard lock(mutex_);
    displays_ = std::move(displays);
}

std::vector<PanelDisplay> SimulatedDisplaySettings::displays() const {
    std::lock_guard lock(mutex_);
    return displays_;
}

void SimulatedDisplaySettings::setPreferHDRModes(int displayID, bool enabled) {
    std::lock_guard lock(mutex_);
    for (auto& display : displays_) {
        if (display.displayID == displayID) {
            display.preferHDRModes = enabled;
        }
    }
}

void SimulatedDisplaySettings::setOrientation(int displayID, int degrees) {
    std::lock_guard lock(mutex_);
    for (auto& display : displays_) {
        if (display.displayID == displayID) {
            display.orientation = degrees;
        }
    }
}

double SimulatedDisplaySettings::rotation(std::uint32_t displayID) const {
    std::lock_guard lock(mutex_);
    for (const auto& display : displays_) {
        if (display.displayID >= 0 && static_cast<std::uint32_t>(display.displayID) == displayID) {
            return display.orientation;
        }
    }
    return 0;
}

}  // namespace lumora::platform
