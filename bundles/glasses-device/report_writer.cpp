#include "lumora/glassesdevice/report_writer.h"

#include <cstdio>
#include <utility>

namespace lumora::glassesdevice {

void SerialReportWriter::write(platform::HIDDevicePtr device, std::vector<std::uint8_t> report) {
    queue_.post([device = std::move(device), report = std::move(report)] {
        // No retry: the glasses repeat their state in every sensor report, and the host is not told.
        if (device && !device->setReport(platform::HIDReportType::output, report)) {
            std::printf("[kavoVeyra] Failed to write report to device\n");
            std::fflush(stdout);
        }
    });
}

}  // namespace lumora::glassesdevice
