// The display number reaches the C interface as text from any caller, and the listing's display ids
// as hexadecimal text: what parses must be the number the text names, and print back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lumora/monitor/display_listing.h"

namespace {

// The canonical text of the value in the base: what a parsed text must equal, bar a "+", leading
// zeros, a "-0" and the letter case.
std::string canonical(std::string text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.erase(0, 1);
    const auto first = text.find_first_not_of('0');
    text = first == std::string::npos ? "0" : text.substr(first);
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string printed(std::uint32_t value, int base) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, base == 16 ? "%x" : "%u", value);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora::sdk;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const int base : {10, 16}) {
        if (const auto value = parseUnsigned32(text, base);
            value && printed(*value, base) != canonical(text)) {
            std::abort();
        }
    }
    // As a C string: up to the first NUL.
    const auto number = parseDisplayNumber(text.c_str());
    if (number != parseUnsigned32(std::string(text.c_str()), 10)) std::abort();
    return 0;
}
