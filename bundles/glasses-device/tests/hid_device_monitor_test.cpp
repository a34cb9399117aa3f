/*
 * Runs the HID monitor on a second thread over a simulated service and checks the notifications it
 * posts as devices attach, send reports and detach. The fixture's observers append each
 * notification to one vector under a mutex and signal a condition variable, on which the test
 * bodies wait for a count. A count can only show that enough has arrived, so tests that expect
 * nothing more also call settle, which drains the HID thread's queue before the exact check.
 */
#include "lumora/glassesdevice/hid_device_monitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "lumora/platform/sim/simulated_hid_service.h"

namespace lumora::glassesdevice {
namespace {

using namespace std::chrono_literals;

// The location keeps the devices of one test apart: it also forms the path, and the tests expect
// it back as the device id.
platform::HIDDeviceInfo glassesInfo(std::uint32_t location,
                                    std::optional<std::int64_t> usage = std::nullopt) {
    platform::HIDDeviceInfo info;
    info.vendorId = glassesVendorId();
    info.productId = kGlassesProductId;
    info.locationId = location;
    info.maxInputReportSize = 64;
    info.usage = usage;
    info.path = "sim-" + std::to_string(location);
    return info;
}

// A monitor running on its own HID thread over a simulated service; the test waits for what the
// notifications record.
class MonitorTest : public ::testing::Test {
protected:
    explicit MonitorTest(std::vector<HIDMonitorData> table = glassesMatchingTable(false))
        : monitor(std::move(table), 64, center),
          service(std::make_shared<platform::SimulatedHIDService>(monitor.queue())) {
        for (const auto name : {notifications::HIDDeviceConnected, notifications::HIDDeviceDisconnected,
                                notifications::HIDDeviceDataReceived}) {
            // Registered before start is called, so not even the first announcement is missed. The
            // lambda holds this, so the fixture must outlive the HID thread.
            center.addObserver(name, [this](const Notification& n) {
                std::lock_guard lock(mutex);
                seen.push_back(n);
                changed.notify_all();
            });
        }
    }
    // The thread must be joined before the members go: seen, changed and mutex are destroyed ahead
    // of monitor, and a late notification would still use them.
    ~MonitorTest() override { stop(); }

    void start() {
        // Only call this with no thread running: assigning over a joinable std::thread terminates
        // the process.
        thread = std::thread([this] { monitor.start(service); });
    }
    void stop() {
        monitor.stop();
        // The check lets stop run before any start, and again from the destructor after a test has
        // already stopped.
        if (thread.joinable()) thread.join();
    }
    // Waits until `count` notifications of the name have arrived (a generous bound, not a timing).
    bool waitFor(std::string_view name, std::size_t count) {
        std::unique_lock lock(mutex);
        // The predicate runs with the mutex held, so it uses countLocked; count would lock the
        // same mutex twice. The count covers the whole test, not just the time since the call, and
        // false means the wait ran out.
        return changed.wait_for(lock, 30s, [&] { return countLocked(name) >= count; });
    }
    std::size_t count(std::string_view name) {
        std::lock_guard lock(mutex);
        return countLocked(name);
    }
    std::vector<Notification> of(std::string_view name) {
        std::lock_guard lock(mutex);
        std::vector<Notification> result;
        for (const auto& n : seen) {
            if (n.name == name) result.push_back(n);
        }
        return result;
    }
    // Makes sure every task posted so far on the HID thread has run. The task shares what it marks, so
    // it may still run after a wait that gave up.
    void settle() {
        struct Mark {
            std::mutex mutex;
            std::condition_variable ran;
            bool done = false;
        };
        const auto mark = std::make_shared<Mark>();
        monitor.queue()->post([mark] {
            std::lock_guard lock(mark->mutex);
            mark->done = true;
            mark->ran.notify_all();
        });
        std::unique_lock lock(mark->mutex);
        if (!mark->ran.wait_for(lock, 30s, [&] { return mark->done; }))
            ADD_FAILURE() << "the HID thread never ran what was posted to it";
    }

    // The order matters, as members are built top down: monitor takes center, and service takes
    // the monitor's queue.
    NotificationCenter center;
    HIDDeviceMonitor monitor;
    std::shared_ptr<platform::SimulatedHIDService> service;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Notification> seen;

private:
    // The caller holds the mutex.
    std::size_t countLocked(std::string_view name) const {
        return static_cast<std::size_t>(std::count_if(
            seen.begin(), seen.end(), [name](const Notification& n) { return n.name == name; }));
    }
};

TEST_F(MonitorTest, DevicesAttachedBeforeStartAreAnnouncedOnceEach) {
    service->attach(glassesInfo(1));
    service->attach(glassesInfo(2));
    start();
    ASSERT_TRUE(waitFor(notifications::HIDDeviceConnected, 2));
    // The wait is met by two arrivals even if a third is on its way, so the queue is drained
    // before the exact count.
    settle();
    EXPECT_EQ(count(notifications::HIDDeviceConnected), 2u);
    const auto connected = of(notifications::HIDDeviceConnected);
    // Connect and disconnect notifications carry their UserInfo in object, while received data is
    // read from userInfo.
    const auto first = std::any_cast<UserInfo>(connected[0].object);
    EXPECT_EQ(std::any_cast<HIDDevice>(first.at("device")).id, 1);
}

TEST_F(MonitorTest, PrimaryUsageOneIsPrintedNotAnnouncedButItsRemovalIs) {
    ::testing::internal::CaptureStdout();
    auto keyboard = service->attach(glassesInfo(3, 1));
    // A second device is announced from the same first pass: once it is, the keyboard has been seen.
    service->attach(glassesInfo(4));
    start();
    ASSERT_TRUE(waitFor(notifications::HIDDeviceConnected, 1));
    settle();
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::HasSubstr("Device Primary Usage: 1\n"));
    EXPECT_EQ(count(notifications::HIDDeviceConnected), 1u);
    // A device passed over for its usage is not opened either, yet its detach below still posts a
    // disconnect, so a listener can see a removal with no connection before it.
    EXPECT_EQ(keyboard->openCount(), 0);
    service->detach(keyboard);
    ASSERT_TRUE(waitFor(notifications::HIDDeviceDisconnected, 1));
    const auto removal = std::any_cast<UserInfo>(of(notifications::HIDDeviceDisconnected)[0].object);
    EXPECT_EQ(std::any_cast<std::int32_t>(removal.at("id")), 3);
}

TEST_F(MonitorTest, StopBeforeStartDoesNothing) {
    monitor.stop();
    service->attach(glassesInfo(4));
    start();
    EXPECT_TRUE(waitFor(notifications::HIDDeviceConnected, 1));
}

TEST_F(MonitorTest, ReportsOfAnyLengthArePostedWithTheirBytesAndSource) {
    auto glasses = service->attach(glassesInfo(5));
    start();
    ASSERT_TRUE(waitFor(notifications::HIDDeviceConnected, 1));
    const std::vector<std::uint8_t> shortReport{1, 2, 3};
    // 64 bytes is the full report size given to the monitor; the values 0 to 63 would expose a
    // shift or a cut. The short report must arrive as 3 bytes, not padded.
    std::vector<std::uint8_t> full(64);
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(i);
    glasses->sendInputReport(shortReport);
    glasses->sendInputReport(full);
    ASSERT_TRUE(waitFor(notifications::HIDDeviceDataReceived, 2));
    const auto data = of(notifications::HIDDeviceDataReceived);
    EXPECT_EQ(std::any_cast<std::vector<std::uint8_t>>(data[0].userInfo.at("data")), shortReport);
    EXPECT_EQ(std::any_cast<std::vector<std::uint8_t>>(data[1].userInfo.at("data")), full);
    EXPECT_EQ(std::any_cast<platform::HIDDevicePtr>(data[1].userInfo.at("source")), glasses);
}

TEST_F(MonitorTest, DeviceIsClosedAtItsRemovalAndAtStop) {
    auto leaving = service->attach(glassesInfo(6));
    auto staying = service->attach(glassesInfo(7));
    start();
    ASSERT_TRUE(waitFor(notifications::HIDDeviceConnected, 2));
    EXPECT_TRUE(leaving->isOpen());
    service->detach(leaving);
    ASSERT_TRUE(waitFor(notifications::HIDDeviceDisconnected, 1));
    // The notification alone does not prove that the close has run, so the queue is drained first.
    settle();
    EXPECT_FALSE(leaving->isOpen());
    EXPECT_TRUE(staying->isOpen());
    stop();
    EXPECT_FALSE(staying->isOpen());
}

TEST_F(MonitorTest, StartsAgainAfterStop) {
    service->attach(glassesInfo(8));
    start();
    ASSERT_TRUE(waitFor(notifications::HIDDeviceConnected, 1));
    stop();
    start();
    // The count includes the announcement from the first run, so 2 means the device, attached
    // throughout, was announced again.
    EXPECT_TRUE(waitFor(notifications::HIDDeviceConnected, 2));
}

class DevelopmentPairsTest : public MonitorTest {
protected:
    // The monitor gets its table when it is constructed, so the other setting needs a fixture of
    // its own.
    DevelopmentPairsTest() : MonitorTest(glassesMatchingTable(true)) {}
};

TEST_F(MonitorTest, DevelopmentPairsAreNotMatchedByDefault) {
    platform::HIDDeviceInfo shared = glassesInfo(9);
    shared.vendorId = 0x0483;
    shared.productId = 0x5750;
    service->attach(shared);
    service->attach(glassesInfo(10));
    start();
    ASSERT_TRUE(waitFor(notifications::HIDDeviceConnected, 1));
    // Device 10 shows that matching has taken place; once the queue is drained, a count of 1 means
    // the shared pair was passed over.
    settle();
    EXPECT_EQ(count(notifications::HIDDeviceConnected), 1u);
}

TEST_F(DevelopmentPairsTest, MatchedWhenTheSettingAsks) {
    platform::HIDDeviceInfo shared = glassesInfo(9);
    shared.vendorId = 0x0483;
    shared.productId = 0x5750;
    service->attach(shared);
    service->attach(glassesInfo(10));
    start();
    EXPECT_TRUE(waitFor(notifications::HIDDeviceConnected, 2));
}

}  // namespace
}  // namespace lumora::glassesdevice
