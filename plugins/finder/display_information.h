#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lumora/platform/display_registry.h"

namespace lumora::finder {

// One display as other plug-ins read it from a record's information under "DisplayFinder":
// {"Bounds":[[x,y],[w,h]],"DisplayId":n,"VendorId":"…","ProductId":"…"}, written compactly.
struct DisplayInformation {
    platform::DisplayBounds Bounds;
    std::uint32_t DisplayId = 0;
    std::string VendorId;
    std::string ProductId;

    // Nothing when a text is not UTF-8 and so cannot be encoded.
    std::optional<std::string> toJson() const;
    // Nothing when the text is not such an object; keys may come in any order.
    static std::optional<DisplayInformation> fromJson(const std::string& text);
};

}  // namespace lumora::finder
