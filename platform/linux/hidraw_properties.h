#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace lumora::platform {

// Vendor and product id from a HID device's "HID_ID" property, "bus:vendor:product" in hexadecimal.
std::optional<std::pair<std::int64_t, std::int64_t>> hidIdsFromProperty(std::string_view hidId);

// A location id for a device node: stable for its sysfs path, so for one interface of one device on
// one port.
std::uint32_t hidLocationId(std::string_view syspath);

}  // namespace lumora::platform
