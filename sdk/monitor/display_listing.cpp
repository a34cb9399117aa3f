/*
 * Reads a JSON display listing into ListedDisplay entries, and parses the numbers that name a
 * display. A listing with the wrong overall structure is refused as a whole, while a missing or
 * mistyped field inside a display only leaves that field unfilled. Display numbers go through
 * parseUnsigned32 in both cases, in base 16 from the listing and in base 10 from
 * parseDisplayNumber.
 */
#include "lumora/monitor/display_listing.h"

#include <nlohmann/json.hpp>

#include "lumora/platform/hex_digits.h"

namespace lumora::sdk {

namespace {

std::string textOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// The whole text must be digits after an optional sign: "10" gives 16 in base 16 and 10 in base
// 10. A minus is accepted only before zero, so "-0" is 0 and "-5" is refused, as is a lone sign.
std::optional<std::uint32_t> parseUnsigned32(std::string_view text, int base) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        // A letter's value is at least ten, so a decimal text refuses it.
        const int digit = platform::hexDigitValue(c);
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so value stays below 2^32 before the next multiplication and
        // the 64-bit sum cannot wrap. 4294967295 passes and 4294967296 is refused.
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> parseDisplayNumber(const char* text) {
    // A string_view must not be built from a null pointer.
    if (!text) {
        return std::nullopt;
    }
    return parseUnsigned32(text, 10);
}

// An empty list means a well-formed listing without displays; nullopt means the structure was not
// as expected.
std::optional<std::vector<ListedDisplay>> parseDisplayListing(const std::string& listing) {
    // With exceptions turned off, malformed text yields a discarded value.
    const auto root = nlohmann::json::parse(listing, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    const auto data = root.find("SPDisplaysDataType");
    if (data == root.end() || !data->is_array() || data->empty()) {
        return std::nullopt;
    }
    for (const auto& item : *data) {
        if (!item.is_object()) {
            return std::nullopt;
        }
    }
    // Displays are taken from the first item only, though a non-object anywhere in the array
    // refuses the listing.
    const auto& first = data->front();
    const auto drivers = first.find("spdisplays_ndrvs");
    if (drivers == first.end() || !drivers->is_array()) {
        return std::nullopt;
    }
    std::vector<ListedDisplay> displays;
    for (const auto& driver : *drivers) {
        if (!driver.is_object()) {
            return std::nullopt;
        }
        ListedDisplay display;
        const auto id = driver.find("_spdisplays_displayID");
        if (id != driver.end() && id->is_string()) {
            // An unparsable number leaves displayID empty, but the display stays in the list.
            display.displayID = parseUnsigned32(id->get_ref<const std::string&>(), 16);
        }
        display.name = textOf(driver, "_name");
        display.serialNumber = textOf(driver, "_spdisplays_display-serial-number");
        const auto vendor = driver.find("_spdisplays_display-vendor-id");
        if (vendor != driver.end() && vendor->is_string()) {
            display.vendorId = vendor->get<std::string>();
        }
        displays.push_back(std::move(display));
    }
    return displays;
}

}  // namespace lumora::sdk
