#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::sdk {

// One display object of the profiler-form listing ("spdisplays_ndrvs").
struct ListedDisplay {
    std::optional<std::uint32_t>
        displayID;             // "_spdisplays_displayID" read as hexadecimal; nothing when it is not
    std::string name;          // "_name", empty when missing or not text
    std::string serialNumber;  // "_spdisplays_display-serial-number", likewise
    std::optional<std::string> vendorId;  // "_spdisplays_display-vendor-id" when it is text
};

// The display objects of a listing, in order; nothing when the text is not an object whose
// "SPDisplaysDataType" is a non-empty array of objects whose first has an array of objects
// "spdisplays_ndrvs".
std::optional<std::vector<ListedDisplay>> parseDisplayListing(const std::string& json);

// An unsigned 32-bit number in the given base (10 or 16): an optional "+", or "-" only for zero; no
// white space, no prefix; empty, out-of-range or other text gives nothing.
std::optional<std::uint32_t> parseUnsigned32(std::string_view text, int base);

// The C interface's display-number argument (decimal text); nothing for a null pointer.
std::optional<std::uint32_t> parseDisplayNumber(const char* text);

}  // namespace lumora::sdk
