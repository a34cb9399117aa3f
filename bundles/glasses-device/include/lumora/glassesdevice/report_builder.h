#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lumora/glassesdevice/hid_device.h"

namespace lumora::glassesdevice {

// The fields of one sensor report as the glasses send them.
struct SensorReportFields {
    Vector3f gyroscope;  // thousandths of a degree per second
    Vector3f acceleration;
    Vector3f magneticField;
    std::uint8_t touchCode = 0;
    std::uint8_t brightness = 0;
    std::uint8_t volume = 0;
    float pSensor = 0;
    float lightSensor = 0;
    std::uint8_t slide = 0;
};

// Input reports as the glasses send them, 64 bytes each: for the tests and the simulated glasses.
std::vector<std::uint8_t> sensorReport(const SensorReportFields& fields);
// A reply to a command: its word in bytes 0-3 and the text from byte 13 on, zero-padded.
std::vector<std::uint8_t> commandReply(std::uint32_t command, std::string_view text = {});

}  // namespace lumora::glassesdevice
