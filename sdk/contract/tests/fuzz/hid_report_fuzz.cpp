// HID reports come from any device that matches a registration, with whatever descriptor facts it
// gives: input reports and feature-report answers of any length reach the plug-ins through the
// manager without a fault, and a feature answer has the length asked or none. The input: device facts
// (input report size, feature length asked), then a list of reports, each a length byte and its
// bytes; a report whose first byte is odd answers the next feature read instead.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "lumora/contract/hid_manager.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_hid_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    if (size < 3) return 0;
    constexpr std::int64_t kVendor = 0x2E8A;
    constexpr std::int64_t kProduct = 0x1041;
    auto queue = std::make_shared<platform::ManualQueue>();
    auto service = std::make_shared<platform::SimulatedHIDService>(queue);
    std::size_t delivered = 0;
    {
        sdk::HIDManager manager(service);
        sdk::HIDManagerAPI api(manager);
        sdk::LumoraHIDDevicePtr record;
        api.registerHIDDeviceChangedCallback(
            [&record](sdk::HIDDeviceEvent, const std::string&, const sdk::LumoraHIDDevicePtr& device) {
                record = device;
            });
        api.registerHIDDeviceInputReceivedCallback([&delivered](const std::string&,
                                                                const sdk::LumoraHIDDevicePtr&,
                                                                const std::vector<std::uint8_t>& report) {
            for (const auto byte : report) delivered += byte;  // every byte handed over is readable
        });
        api.registerDevice("Fuzz", kVendor, kProduct, true);
        platform::HIDDeviceInfo info{0x14100000, kVendor, kProduct, "Fuzz Dial",
                                     "sim-fuzz", 0xFF00,  1,        static_cast<std::int64_t>(data[0]) - 1,
                                     {},         {},      {}};
        auto device = service->attach(info);
        queue->runUntilIdle();
        const std::int64_t featureLength = static_cast<std::int8_t>(data[1]);
        std::span<const std::uint8_t> input(data + 2, size - 2);
        while (!input.empty()) {
            const auto report = input.subspan(1, std::min<std::size_t>(input[0], input.size() - 1));
            input = input.subspan(1 + report.size());
            std::vector<std::uint8_t> bytes(report.begin(), report.end());
            if (!bytes.empty() && (bytes[0] & 1)) {
                device->answerFeatureReport(bytes[0], bytes);
                if (record) {
                    const auto answer = api.readHIDReport(record, bytes[0], featureLength);
                    if (!answer.empty() && static_cast<std::int64_t>(answer.size()) != featureLength)
                        std::abort();
                    api.sendHIDReport(record, answer);
                }
            } else {
                device->sendInputReport(std::move(bytes));
            }
            queue->runUntilIdle();
        }
        service->detach(device);
        queue->runUntilIdle();
    }
    return 0;
}
