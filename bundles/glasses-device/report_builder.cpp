/*
 * Builds the 64-byte reports that glasses send to the host: a sensor report with its fields at
 * fixed offsets, or a reply to a command with text from byte 13 on. Both start zeroed and carry a
 * little-endian code in the first four bytes. Bytes that no field covers stay zero.
 */
#include "lumora/glassesdevice/report_builder.h"

#include <algorithm>
#include <cstring>

namespace lumora::glassesdevice {
namespace {

constexpr std::size_t kReportSize = 64;

// Shifting makes the byte order independent of the host: 0x0300 is stored as 00 03 00 00.
void putU32(std::vector<std::uint8_t>& report, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) report[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putF32(std::vector<std::uint8_t>& report, std::size_t offset, float value) {
    std::uint32_t bits = 0;
    // Copies the float's bits unchanged, so a decoder gets back exactly the same value.
    std::memcpy(&bits, &value, sizeof bits);
    putU32(report, offset, bits);
}

void putVector(std::vector<std::uint8_t>& report, std::size_t offset, const Vector3f& v) {
    putF32(report, offset, v.x);
    putF32(report, offset + 4, v.y);
    putF32(report, offset + 8, v.z);
}

}  // namespace

std::vector<std::uint8_t> sensorReport(const SensorReportFields& fields) {
    std::vector<std::uint8_t> report(kReportSize, 0);
    putU32(report, 0, 0x0002);
    putVector(report, 12, fields.gyroscope);
    putVector(report, 24, fields.acceleration);
    putVector(report, 36, fields.magneticField);
    report[48] = fields.touchCode;
    report[50] = fields.brightness;
    report[51] = fields.volume;
    putF32(report, 52, fields.pSensor);
    putF32(report, 56, fields.lightSensor);
    report[60] = fields.slide;
    return report;
}

std::vector<std::uint8_t> commandReply(std::uint32_t command, std::string_view text) {
    std::vector<std::uint8_t> report(kReportSize, 0);
    putU32(report, 0, command);
    // At most 64 - 13 = 51 characters fit. Longer text is cut without a terminating NUL; shorter
    // text is followed by the zero padding.
    const std::size_t length = std::min(text.size(), kReportSize - 13);
    std::copy_n(text.begin(), length, report.begin() + 13);
    return report;
}

}  // namespace lumora::glassesdevice
