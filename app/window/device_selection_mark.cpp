/*
 * Keeps a device's selection as the text "true" or "false" in its information map; asking about an
 * unmarked device also stores "false".
 */
#include "lumora/app/device_selection_mark.h"

namespace lumora::app {

bool deviceIsSelected(sdk::LumoraDevice& device) {
    auto& information = device.deviceInformation();
    const auto found = information.find(kIsSelectedKey);
    if (found == information.end()) {
        information[kIsSelectedKey] = "false";
        return false;
    }
    // Any other text counts as not selected.
    return found->second == "true";
}

void setDeviceIsSelected(sdk::LumoraDevice& device, bool selected) {
    device.deviceInformation()[kIsSelectedKey] = selected ? "true" : "false";
}

}  // namespace lumora::app
