#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lumora::calibration {

// The dial accessory's input elements, by the report byte that carries them: the buttons (byte 4, a bit
// mask), the four-way pad (byte 1, a bit mask) and the dial (bytes 2 and 3, one step).
enum class InputType { button, d_pad, dial };

// The accessory sends 5-byte input reports; byte 0 is never examined.
inline constexpr std::size_t kInputReportLength = 5;

// The element of a report by its first nonzero byte from index 1; nothing for a release (all zero),
// a report of another layout, or one shorter than the accessory's 5 bytes.
std::optional<InputType> classifyReport(const std::vector<std::uint8_t>& report);
// True when every byte from index 1 on is zero.
bool isRelease(const std::vector<std::uint8_t>& report);
// The value a report carries for the element: the button or pad mask, or a dial step of +1 (01 00) or
// -1 (FF FF); nothing for any other dial pair or a short report.
std::optional<int> inputValue(InputType type, const std::vector<std::uint8_t>& report);

}  // namespace lumora::calibration
