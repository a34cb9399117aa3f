/*
 * Checks and repairs UTF-8 by walking the text one sequence at a time. Both public functions step
 * through it with the same helper, which gives the length of a well-formed sequence or 0, so what
 * one accepts the other copies unchanged.
 */
#include "utf8_text.h"

#include <cstdint>

namespace lumora::macservice {

namespace {

// The length of the well-formed sequence at `at`, or 0.
std::size_t sequenceLength(const std::string& text, std::size_t at) {
    // Plain char may be signed, and the comparisons and shifts below need the byte as 0 to 255.
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = c < 0x80           ? 1
                               : (c >> 5) == 0x6  ? 2
                               : (c >> 4) == 0xE  ? 3
                               : (c >> 3) == 0x1E ? 4
                                                  : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    // Keeps the lead byte's payload bits: for length 3 the mask is 0x0F, so E2 82 AC gives 0x2,
    // then 0x82, then 0x20AC.
    std::uint32_t code = length == 1 ? c : c & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (next & 0x3F);
    }
    const bool overlong =
        (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

bool isValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto length = sequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string repairedUtf8(const std::string& text) {
    std::string repaired;
    repaired.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto length = sequenceLength(text, i);
        if (length == 0) {
            // Only one byte is skipped, so a cut-off E2 82 before "A" becomes two U+FFFD and the
            // "A" is kept.
            repaired += "\xEF\xBF\xBD";
            ++i;
        } else {
            repaired.append(text, i, length);
            i += length;
        }
    }
    return repaired;
}

}  // namespace lumora::macservice
