/*
 * Cuts the blank-separated pieces of a coded list out of a monitor's capability string and reads
 * single pieces as hexadecimal numbers, with an empty result for text that does not fit.
 */
#include "capability_list.h"

#include <charconv>

namespace lumora::calibration {

std::vector<std::string> capabilityList(std::string_view capabilities, std::string_view code) {
    const std::string opening = std::string(code) + "(";
    for (std::size_t at = capabilities.find(opening); at != std::string_view::npos;
         at = capabilities.find(opening, at + 1)) {
        const std::size_t start = at + opening.size();
        const std::size_t end = capabilities.find(')', start);
        if (end == std::string_view::npos) {
            return {};  // no later opening can be closed either
        }
        if (end == start) {
            continue;
        }
        std::vector<std::string> pieces;
        const std::string_view list = capabilities.substr(start, end - start);
        std::size_t from = 0;
        while (from <= list.size()) {
            // The clamp to the size takes the last piece, which has no blank after it, and ends
            // the loop; an unclamped npos plus one would wrap to 0 and start over. "11  12" gives
            // "11", an empty piece that is skipped, then "12".
            const std::size_t blank = std::min(list.find(' ', from), list.size());
            if (blank > from) {
                pieces.emplace_back(list.substr(from, blank - from));
            }
            from = blank + 1;
        }
        return pieces;
    }
    return {};
}

std::optional<long> hexNumber(std::string_view piece) {
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    long value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value, 16);
    // from_chars stops at the first character that is no digit, so "1G" is caught by its end
    // pointer and a value too large for long by its error.
    if (piece.empty() || error != std::errc{} || end != piece.data() + piece.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace lumora::calibration
