// Input reports as the glasses (or anything claiming their ids) may send them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "lumora/glassesdevice/ar_device.h"
#include "lumora/platform/clock.h"

namespace {

class DiscardingWriter final : public lumora::glassesdevice::ReportWriter {
public:
    void write(lumora::platform::HIDDevicePtr, std::vector<std::uint8_t>) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora::glassesdevice;
    // Static, so the clock is shared by all inputs; the center, writer and device are built anew
    // for each one.
    static lumora::platform::ManualClock clock;
    NotificationCenter center;
    DiscardingWriter writer;
    HIDDevice record;
    record.reportSize = 64;
    const auto device = ARDevice::create(record, center, writer, clock);
    // The whole input goes in as one report, so its length may be zero or exceed the 64 set above.
    device->processData(std::span(data, size));
    return 0;
}
