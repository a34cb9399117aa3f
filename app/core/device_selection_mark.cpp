#include "lumora/app/device_selection_mark.h"

#include <algorithm>
#include <cstddef>

namespace lumora::app {

bool deviceIsSelected(const sdk::LumoraDevice& device) {
    const auto& information = device.deviceInformation();
    const auto found = information.find(kIsSelectedKey);
    return found != information.end() && found->second == "true";
}

void markUnmarkedDeviceUnselected(sdk::LumoraDevice& device) {
    device.deviceInformation().try_emplace(kIsSelectedKey, "false");
}

void setDeviceIsSelected(sdk::LumoraDevice& device, bool selected) {
    device.deviceInformation()[kIsSelectedKey] = selected ? "true" : "false";
}

namespace {

// Enough of a serial to tell monitors apart at a glance, short enough for the dropdown's row.
constexpr std::size_t kSerialTail = 4;

std::string serialTail(const sdk::LumoraDevice& device) {
    const std::string& serial = device.serialNumber();
    return serial.size() > kSerialTail ? serial.substr(serial.size() - kSerialTail) : serial;
}

std::string displayNumber(const sdk::LumoraDevice& device) {
    const auto found = device.deviceInformation().find("DisplayId");
    return found == device.deviceInformation().end() ? std::string() : found->second;
}

}  // namespace

std::vector<std::string> deviceTitles(const std::vector<sdk::LumoraDevicePtr>& devices) {
    std::vector<std::string> titles;
    titles.reserve(devices.size());
    for (const auto& device : devices) {
        std::vector<const sdk::LumoraDevice*> namesakes;
        for (const auto& other : devices) {
            if (other->deviceName() == device->deviceName()) namesakes.push_back(other.get());
        }
        if (namesakes.size() < 2) {
            titles.push_back(device->deviceName());
            continue;
        }
        // The serial's tail names the monitor only when no namesake has the same tail (or none).
        const std::string tail = serialTail(*device);
        const bool tailTells =
            !tail.empty() && std::count_if(namesakes.begin(), namesakes.end(), [&tail](const auto* other) {
                                 return serialTail(*other) == tail;
                             }) == 1;
        if (tailTells) {
            titles.push_back(device->deviceName() + " (\xE2\x80\xA6" + tail + ")");
        } else if (const std::string number = displayNumber(*device); !number.empty()) {
            titles.push_back(device->deviceName() + " (display " + number + ")");
        } else {
            titles.push_back(device->deviceName());
        }
    }
    return titles;
}

}  // namespace lumora::app
