/*
 * Sends output reports to HID devices from a queue, so the caller of write() does not wait for the
 * device. Each result goes to wrote(), which prints a line only when a device starts to fail or
 * works again.
 */
#include "lumora/glassesdevice/report_writer.h"

#include <cstdio>
#include <utility>

namespace lumora::glassesdevice {

SerialReportWriter::SerialReportWriter(std::function<void(const std::string&)> say)
    : say_(say ? std::move(say)
               : [](const std::string& line) {
                     std::printf("%s\n", line.c_str());
                     std::fflush(stdout);
                 }),
      queue_("kavoVeyra.writer") {}

void SerialReportWriter::write(platform::HIDDevicePtr device, std::vector<std::uint8_t> report) {
    // The task owns both the report and a reference to the device, so they outlive the caller's
    // copies.
    queue_.post([this, device = std::move(device), report = std::move(report)] {
        // No retry: the glasses repeat their state in every sensor report, and the host is not told.
        if (device) {
            wrote(device, device->setReport(platform::HIDReportType::output, report));
        }
    });
}

void SerialReportWriter::wrote(const platform::HIDDevicePtr& device, bool succeeded) {
    // Entries are keyed by raw address. Dropping those of destroyed devices first keeps a new
    // device at a reused address from inheriting the failing state.
    std::erase_if(failing_, [](const auto& entry) { return entry.second.expired(); });
    const auto known = failing_.find(device.get());
    // Equal means a success with no entry or a failure already recorded.
    if (succeeded == (known == failing_.end())) {
        return;  // no change
    }
    if (succeeded) {
        failing_.erase(known);
        say_("[kavoVeyra] Writing reports to device " + device->info().path + " works again");
    } else {
        failing_.emplace(device.get(), device);
        say_("[kavoVeyra] Failed to write report to device " + device->info().path +
             "; further failures are not reported until a write works");
    }
}

}  // namespace lumora::glassesdevice
