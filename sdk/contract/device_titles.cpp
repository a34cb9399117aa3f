/*
 * Makes the titles that tell monitors apart in a list. A name that occurs once is used as it is;
 * monitors sharing a name get the end of their serial number, or else their display number. Both
 * public functions use the same rule, so a title is the same whether asked for alone or with the
 * list.
 */
#include "lumora/contract/device_titles.h"

#include <algorithm>
#include <cstddef>

namespace lumora::sdk {

namespace {

// Enough of a serial to tell monitors apart at a glance, short enough for the dropdown's row.
constexpr std::size_t kSerialTail = 4;

std::string serialTail(const LumoraDevice& device) {
    const std::string& serial = device.serialNumber();
    // A serial of four characters or fewer is used whole; the size check also keeps the unsigned
    // subtraction from wrapping.
    return serial.size() > kSerialTail ? serial.substr(serial.size() - kSerialTail) : serial;
}

std::string displayNumber(const LumoraDevice& device) {
    const auto found = device.deviceInformation().find("DisplayId");
    return found == device.deviceInformation().end() ? std::string() : found->second;
}

std::string titleAmong(const LumoraDevice& device, const std::vector<LumoraDevicePtr>& devices) {
    std::vector<const LumoraDevice*> namesakes;
    for (const auto& other : devices) {
        if (other && other->deviceName() == device.deviceName()) namesakes.push_back(other.get());
    }
    // The device is expected to be in the list, so it counts as one of its own namesakes here and
    // in the tail count below.
    if (namesakes.size() < 2) {
        return device.deviceName();
    }
    // The serial's tail names the monitor only when no namesake has the same tail (or none).
    const std::string tail = serialTail(device);
    const bool tailTells =
        !tail.empty() && std::count_if(namesakes.begin(), namesakes.end(), [&tail](const auto* other) {
                             return serialTail(*other) == tail;
                         }) == 1;
    if (tailTells) {
        return device.deviceName() + " (\xE2\x80\xA6" + tail + ")";
    }
    if (const std::string number = displayNumber(device); !number.empty()) {
        return device.deviceName() + " (display " + number + ")";
    }
    // With neither a distinct tail nor a display number, equal titles remain.
    return device.deviceName();
}

}  // namespace

std::vector<std::string> deviceTitles(const std::vector<LumoraDevicePtr>& devices) {
    std::vector<std::string> titles;
    titles.reserve(devices.size());
    for (const auto& device : devices) {
        // A null entry gets an empty title, so titles and devices keep the same indexes.
        titles.push_back(device ? titleAmong(*device, devices) : std::string());
    }
    return titles;
}

std::string deviceTitle(const LumoraDevice& device, const std::vector<LumoraDevicePtr>& devices) {
    return titleAmong(device, devices);
}

}  // namespace lumora::sdk
