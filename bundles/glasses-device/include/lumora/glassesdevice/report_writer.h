#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

// The bundle's writer: one serial queue of its own, so the host needs no run loop for the writes. A
// device whose writes fail gets one line when they start failing and one when they work again, however
// many reports a host sends meanwhile; the lines go to `say` on the writer's queue (standard output when
// empty).
class SerialReportWriter final : public ReportWriter {
public:
    explicit SerialReportWriter(std::function<void(const std::string& line)> say = {});
    void write(platform::HIDDevicePtr device, std::vector<std::uint8_t> report) override;
    // Blocks until the writes queued so far have been made.
    void drain() { queue_.drain(); }

private:
    void wrote(const platform::HIDDevicePtr& device, bool succeeded);  // on the queue

    std::function<void(const std::string&)> say_;
    // The devices whose last write failed; an entry whose device has gone is dropped.
    std::map<const platform::HIDDevice*, std::weak_ptr<platform::HIDDevice>> failing_;
    platform::SerialQueue queue_;  // last: its thread ends before the fields it uses
};

}  // namespace lumora::glassesdevice
