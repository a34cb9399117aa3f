/*
 * Tests HID identity parsing, the real hidraw service when nothing can match, and the simulated
 * service and device. The simulated parts deliver callbacks through a ManualQueue that the test
 * drives itself, so a handler's effect shows only after runUntilIdle. A check placed before that
 * call therefore sees the state before delivery, and several checks rely on this order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../hidraw_properties.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_hid_service.h"

using namespace lumora::platform;
using ::testing::ElementsAre;

namespace {

// Both dials share the vendor and product pair that the service test passes to setMatching, and
// the path "sim" that its handlers record; only the location tells them apart.
HIDDeviceInfo dial(std::uint32_t location) { return HIDDeviceInfo{location, 0x2E8A, 0x1041, "Dial", "sim", {}, {}, {}, {}, {}, {}}; }

TEST(HidrawProperties, ReadsVendorAndProductFromTheHidId) {
    using Ids = std::optional<std::pair<std::int64_t, std::int64_t>>;
    // Three colon-separated hex fields are needed, and the first does not appear in the result.
    // Lower-case digits count: 0000b023 gives 0xB023. A missing or empty field, or a stray letter
    // as in 10x41, voids the whole text instead of yielding a partial number.
    const std::vector<std::pair<const char*, Ids>> cases = {
        {"0003:00002E8A:00001041", std::pair<std::int64_t, std::int64_t>{0x2E8A, 0x1041}},
        {"0005:0000046d:0000b023", std::pair<std::int64_t, std::int64_t>{0x046D, 0xB023}},
        {"0003:00002E8A", std::nullopt},
        {"0003::00001041", std::nullopt},
        {"0003:00002E8A:10x41", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, ids] : cases) {
        EXPECT_EQ(hidIdsFromProperty(text), ids) << text;
    }
    EXPECT_EQ(hidLocationId("/sys/devices/a/0003:2E8A:1041.0001"),
              hidLocationId("/sys/devices/a/0003:2E8A:1041.0001"));
    // The two paths differ only in the last digit, so two units of one model still get different
    // locations.
    EXPECT_NE(hidLocationId("/sys/devices/a/0003:2E8A:1041.0001"),
              hidLocationId("/sys/devices/a/0003:2E8A:1041.0002"));
}

TEST(HidrawService, ListsNothingWhenNothingMatchesAndClosesCleanly) {
    auto service = makeHidrawService();
    int reports = 0;
    service->setDeviceMatchedHandler([&](HIDDevicePtr) { ++reports; });
    service->setDeviceRemovedHandler([&](HIDDevicePtr) { ++reports; });
    // Opening fails only where udev itself cannot start; either way nothing is listed.
    const bool opened = service->open();
    EXPECT_TRUE(service->devices().empty()) << "an empty criteria list matches nothing";
    // Vendor and product 0 belong to no real device.
    service->setMatching({{0, 0}});
    EXPECT_TRUE(service->devices().empty());
    service->close();
    // The second close checks that closing an already closed service does no harm.
    service->close();
    if (opened) {
        EXPECT_TRUE(service->open()) << "reopens after close";
        service->close();
    }
    // One counter serves both handlers, so zero rules out arrivals as well as removals over the
    // whole run, reopening included.
    EXPECT_EQ(reports, 0);
}

TEST(SimulatedHIDService, ReportsMatchingArrivalsAndRemovalsThroughItsQueue) {
    auto queue = std::make_shared<ManualQueue>();
    SimulatedHIDService service(queue);
    std::vector<std::string> seen;
    service.setDeviceMatchedHandler([&](HIDDevicePtr d) { seen.push_back("add " + d->info().path); });
    service.setDeviceRemovedHandler([&](HIDDevicePtr d) { seen.push_back("remove " + d->info().path); });
    ASSERT_TRUE(service.open());
    auto first = service.attach(dial(1));
    queue->runUntilIdle();
    EXPECT_TRUE(seen.empty()) << "nothing matches yet";
    service.setMatching({{0x2E8A, 0x1041}});
    service.setMatching({{0x2E8A, 0x1041}});  // every change re-reports what matches
    EXPECT_TRUE(seen.empty()) << "delivered through the queue only";
    queue->runUntilIdle();
    // Two setMatching calls give two "add" entries for the same dial, yet the device list below
    // still holds it once.
    EXPECT_THAT(seen, ElementsAre("add sim", "add sim"));
    EXPECT_EQ(service.devices().size(), 1u);

    ASSERT_TRUE(first->open());
    service.detach(first);
    queue->runUntilIdle();
    EXPECT_EQ(seen.back(), "remove sim");
    EXPECT_FALSE(first->isOpen()) << "unplugging closes it";
    EXPECT_TRUE(service.devices().empty());

    service.close();
    service.attach(dial(2));
    queue->runUntilIdle();
    // Three entries are the two arrivals and the one removal; the dial attached after close adds
    // none.
    EXPECT_EQ(seen.size(), 3u) << "a closed service reports nothing";
}

TEST(SimulatedHIDDevice, InputAndFeatureReportsFollowTheScript) {
    auto queue = std::make_shared<ManualQueue>();
    SimulatedHIDDevice device(dial(1), queue);
    std::vector<std::vector<std::uint8_t>> inputs;
    device.setInputReportHandler(2, [&](std::vector<std::uint8_t> report) { inputs.push_back(report); });
    device.sendInputReport({1, 2, 3});
    EXPECT_FALSE(device.setReport(HIDReportType::feature, {0x0A})) << "closed";
    ASSERT_TRUE(device.open());
    device.sendInputReport({1, 2, 3});
    queue->runUntilIdle();
    // The handler's length of 2 cuts {1, 2, 3} to {1, 2}. The single entry also shows that the
    // report sent before open was dropped, not kept for later.
    EXPECT_THAT(inputs, ElementsAre(std::vector<std::uint8_t>{1, 2}));

    device.answerFeatureReport(0x0B, {0x0B, 9});
    std::vector<std::uint8_t> buffer(4, 0);
    // The result is the count of bytes written, 2 of the buffer's 4; the rest of the buffer keeps
    // its zeros.
    EXPECT_EQ(device.getReport(HIDReportType::feature, 0x0B, buffer), 2u);
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0x0B, 9, 0, 0}));
    // No answer was scripted for 0x0C, so the read fails.
    EXPECT_FALSE(device.getReport(HIDReportType::feature, 0x0C, buffer));
    device.setReportsFail(true);
    EXPECT_FALSE(device.setReport(HIDReportType::output, {0x01}));

    // A report on its way when the device closes is dropped.
    device.sendInputReport({7});
    device.close();
    queue->runUntilIdle();
    EXPECT_EQ(inputs.size(), 1u);
}

}  // namespace
