/*
 * Sorts an input report by its first nonzero byte, then decodes the value for that element. The
 * type from classifyReport selects the bytes that inputValue reads.
 */
#include "input_report.h"

namespace lumora::calibration {

std::optional<InputType> classifyReport(const std::vector<std::uint8_t>& report) {
    if (report.size() < kInputReportLength) {
        return std::nullopt;
    }
    // The lowest index wins: with bytes 1 and 4 both nonzero the report counts as d_pad.
    for (std::size_t i = 1; i < report.size(); ++i) {
        if (report[i] == 0) {
            continue;
        }
        switch (i) {
            case 1:
                return InputType::d_pad;
            case 2:
            case 3:
                return InputType::dial;
            case 4:
                return InputType::button;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// There is no length check, so an empty or one-byte report also counts as a release.
bool isRelease(const std::vector<std::uint8_t>& report) {
    for (std::size_t i = 1; i < report.size(); ++i) {
        if (report[i] != 0) {
            return false;
        }
    }
    return true;
}

std::optional<int> inputValue(InputType type, const std::vector<std::uint8_t>& report) {
    if (report.size() < kInputReportLength) {
        return std::nullopt;
    }
    switch (type) {
        case InputType::button:
            return report[4];
        case InputType::d_pad:
            return report[1];
        case InputType::dial:
            // Both bytes must match: 02 00 yields nothing, not two steps.
            if (report[2] == 0x01 && report[3] == 0x00) {
                return 1;
            }
            if (report[2] == 0xFF && report[3] == 0xFF) {
                return -1;
            }
            break;
    }
    return std::nullopt;
}

}  // namespace lumora::calibration
