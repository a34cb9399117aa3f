#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace lumora::platform {

// Vendor and product id from a HID device's "HID_ID" property, "bus:vendor:product" in hexadecimal.
std::optional<std::pair<std::int64_t, std::int64_t>> hidIdsFromProperty(std::string_view hidId);

// A location id for a device node: stable for its sysfs path, so for one interface of one device on
// one port.
std::uint32_t hidLocationId(std::string_view syspath);

// What a HID report descriptor says of the device: the usage page and usage of its first top-level
// collection, and the size in bytes of its longest input report (a report id byte included).
struct HIDDescriptorSummary {
    std::optional<std::int64_t> usagePage;
    std::optional<std::int64_t> usage;
    std::optional<std::int64_t> maxInputReportSize;
};
HIDDescriptorSummary hidDescriptorSummary(std::span<const std::uint8_t> descriptor);

}  // namespace lumora::platform
