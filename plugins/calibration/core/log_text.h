#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::calibration {

// The plug-in's metadata name, also the routing key of its HID device and its feature refreshes.
inline constexpr std::string_view kPluginName = "ChromasetPlugin";
// Every log line of the plug-in begins with it.
inline constexpr std::string_view kLogPrefix = "[ChromasetPlugin]";

// Bytes as a bracketed list of decimal numbers: "[10, 0, 1, 0, 0]", "[]" for none.
std::string byteList(const std::vector<std::uint8_t>& bytes);

}  // namespace lumora::calibration
