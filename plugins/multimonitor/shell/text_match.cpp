/*
 * Compares text by upper-casing both sides byte by byte and prints integer sets in ascending
 * order.
 */
#include "shell/text_match.h"

#include <algorithm>
#include <cctype>

namespace lumora::multimonitor {

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        // std::toupper is undefined for negative values, which a plain char above 0x7F can be;
        // hence the casts.
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

std::string describeSet(const std::set<std::int64_t>& items) {
    std::string text = "[";
    for (auto it = items.begin(); it != items.end(); ++it) {
        text += (it == items.begin() ? "" : ", ") + std::to_string(*it);
    }
    return text + "]";
}

}  // namespace lumora::multimonitor
