/*
 * Keeps a device's selection as the text "true" or "false" in its own information map; a missing
 * mark reads as not selected.
 */
#include "lumora/app/device_selection_mark.h"

#include "lumora/contract/device_titles.h"

namespace lumora::app {

bool deviceIsSelected(const sdk::LumoraDevice& device) {
    const auto& information = device.deviceInformation();
    const auto found = information.find(kIsSelectedKey);
    return found != information.end() && found->second == "true";
}

// try_emplace leaves an existing mark alone, so a selected device stays selected.
void markUnmarkedDeviceUnselected(sdk::LumoraDevice& device) {
    device.deviceInformation().try_emplace(kIsSelectedKey, "false");
}

void setDeviceIsSelected(sdk::LumoraDevice& device, bool selected) {
    device.deviceInformation()[kIsSelectedKey] = selected ? "true" : "false";
}

std::vector<std::string> deviceTitles(const std::vector<sdk::LumoraDevicePtr>& devices) {
    return sdk::deviceTitles(devices);
}

}  // namespace lumora::app
