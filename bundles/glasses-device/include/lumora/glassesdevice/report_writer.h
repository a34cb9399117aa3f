#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumora/platform/hid_service.h"
#include "lumora/platform/serial_queue.h"

namespace lumora::glassesdevice {

// Where output reports go: one after another, in call order, off the caller's thread.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    // `report` starts with the report id byte.
    virtual void write(platform::HIDDevicePtr device, std::vector<std::uint8_t> report) = 0;
};

// The bundle's writer: one serial queue of its own, so the host needs no run loop for the writes.
class SerialReportWriter final : public ReportWriter {
public:
    SerialReportWriter() : queue_("kavoVeyra.writer") {}
    void write(platform::HIDDevicePtr device, std::vector<std::uint8_t> report) override;
    // Blocks until the writes queued so far have been made.
    void drain() { queue_.drain(); }

private:
    platform::SerialQueue queue_;
};

}  // namespace lumora::glassesdevice
