#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace lumora::sdk {

// `time` in the local time zone, written with strftime's `format`: the stamp of the log file names
// ("%Y%m%d%H%M%S") and of the log archive names ("%Y-%m-%d_%H-%M-%S").
inline std::string localTimeText(std::chrono::system_clock::time_point time, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

}  // namespace lumora::sdk
