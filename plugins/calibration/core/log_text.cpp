/*
 * Joins bytes into one line for the log; to_string widens each byte, so 10 prints as digits.
 */
#include "log_text.h"

namespace lumora::calibration {

std::string byteList(const std::vector<std::uint8_t>& bytes) {
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += std::to_string(bytes[i]);
    }
    return text + "]";
}

}  // namespace lumora::calibration
