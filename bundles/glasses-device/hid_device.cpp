/*
 * Turns the platform's optional HID properties into a plain HIDDevice record and supplies the
 * vendor and product pairs to look for. Missing or oversized numbers become 0 and missing texts
 * become empty, so users of the record need no optional checks.
 */
#include "lumora/glassesdevice/hid_device.h"

#include <cstdlib>
#include <limits>
#include <string_view>

#include "glasses_product.h"

namespace lumora::glassesdevice {
namespace {

// Narrows without wrapping: for a 16-bit field 4660 is kept, while 32768 exceeds 32767 and gives
// 0.
template <typename Field>
Field fitting(const std::optional<std::int64_t>& value) {
    if (!value || *value < std::numeric_limits<Field>::min() || *value > std::numeric_limits<Field>::max()) {
        return 0;
    }
    return static_cast<Field>(*value);
}

}  // namespace

int glassesVendorId() { return kProductUsbVendorId; }

std::vector<HIDMonitorData> glassesMatchingTable(bool withDevelopmentPairs) {
    std::vector<HIDMonitorData> table{{glassesVendorId(), kGlassesProductId}};
    if (withDevelopmentPairs) {
        table.emplace_back(0x0483, 0x5750);
        table.emplace_back(0x1234, 0x5678);
    }
    return table;
}

bool developmentPairsRequested() {
    const char* value = std::getenv(kDevelopmentPairsVariable);
    // Only the exact text "1" counts; unset, "true" or "01" do not.
    return value && std::string_view(value) == "1";
}

std::int32_t deviceIdForLocation(std::optional<std::uint32_t> location) {
    if (!location) return 0;
    // Clearing the top bit keeps the id non-negative. Since 0 means no location, a location of 0
    // or 0x80000000 gives 1.
    const auto id = static_cast<std::int32_t>(*location & 0x7FFFFFFFu);
    return id == 0 ? 1 : id;
}

HIDDevice HIDDevice::from(const platform::HIDDevicePtr& device) {
    HIDDevice record;
    record.device = device;
    if (!device) return record;
    const platform::HIDDeviceInfo& info = device->info();
    record.reportSize = fitting<int>(info.maxInputReportSize);
    record.id = deviceIdForLocation(info.locationId);
    record.vendorId = fitting<std::int16_t>(info.vendorId);
    record.productId = fitting<std::int16_t>(info.productId);
    record.name = info.product.value_or("");
    record.manufacturer = info.manufacturer.value_or("");
    record.serialNumber = info.serialNumber.value_or("");
    record.version = fitting<int>(info.version);
    return record;
}

}  // namespace lumora::glassesdevice
