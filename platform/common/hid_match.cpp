/*
 * Tells whether a HID device's vendor and product ids together equal one of the wanted pairs; a
 * device lacking either id never matches.
 */
#include <algorithm>

#include "lumora/platform/hid_service.h"

namespace lumora::platform {

bool hidMatches(const std::vector<HIDMatch>& criteria, const HIDDeviceInfo& info) {
    if (!info.vendorId || !info.productId) {
        return false;
    }
    const HIDMatch ids{*info.vendorId, *info.productId};
    return std::find(criteria.begin(), criteria.end(), ids) != criteria.end();
}

}  // namespace lumora::platform
