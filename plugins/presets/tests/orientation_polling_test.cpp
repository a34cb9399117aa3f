/*
 * Runs the orientation polling service against a simulated monitor, under a clock whose pauses end
 * on the test's command. One cycle reads code 0xAA, logs what it compared, asks the host for a
 * rotation where the two differ, posts the values to the main queue and then pauses. The loop and
 * the test meet in GatedClock: a test waits for a pause, checks or steps the loop, and stops it.
 * Published values show up only after the test has run the main queue itself. The last test covers
 * the parser for the display number that a rotation request needs.
 */
#include "model/orientation_polling.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "lumora/platform/sim/manual_queue.h"
#include "lumora/testing/recording_main_app_service.h"
#include "model/display_id.h"
#include "presets_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::platform::ManualQueue;
using lumora::testing::RecordingMainAppService;

namespace {

// A clock whose pauses last until the test lets one pass or a stop ends it; protocol sleeps pass at once.
class GatedClock final : public lumora::platform::Clock {
public:
    std::chrono::system_clock::time_point now() const override { return {}; }
    std::chrono::steady_clock::time_point monotonicNow() const override { return {}; }
    void sleepFor(std::chrono::microseconds) override {}
    bool waitFor(std::chrono::microseconds duration, std::stop_token stop) override {
        // The pause is counted and announced before the wait begins, so a test blocked in
        // waitForPause or passOne wakes while the loop is held here.
        std::unique_lock lock(mutex_);
        ++waits_;
        lastPause_ = duration;
        changed_.notify_all();
        // The stop_token overload also wakes on a stop request and returns the predicate's value:
        // false when no pass is left. The duration is recorded but not slept.
        const bool passed = changed_.wait(lock, stop, [&] { return passes_ > 0; });
        if (passed) {
            // Using up the pass makes one passOne() end one pause; left in place, it would let the
            // loop run on unchecked.
            --passes_;
        }
        return passed;
    }
    // Lets one pause end and waits until the loop is in its next pause.
    void passOne() {
        std::unique_lock lock(mutex_);
        // Taken under the same lock that grants the pass. With the loop in pause 1, next is 2, so
        // the call returns once the second cycle is done. Wait for a pause first: with waits_
        // still 0, next would be 1 and the first pause would satisfy it.
        const int next = waits_ + 1;
        ++passes_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return waits_ >= next; });
    }
    void waitForPause(int count) {
        // The count runs from construction and is not per call, so a pause already reached returns
        // at once.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waits_ >= count; });
    }
    int waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }
    std::chrono::microseconds lastPause() const {
        std::lock_guard lock(mutex_);
        return lastPause_;
    }

private:
    // Guards the counters and lastPause_, which the loop and the test touch from different
    // threads; mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    // The _any variant is needed because std::condition_variable has no wait that takes a
    // stop_token.
    std::condition_variable_any changed_;
    int waits_ = 0;
    int passes_ = 0;
    std::chrono::microseconds lastPause_{0};
};

// Waits (bounded) for a loop that ends by itself to have done its one read.
bool eventually(const std::function<bool()>& condition) {
    // Uses the real steady clock, since GatedClock's time stands still and a deadline on it would
    // never pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Tests declare the service after the fixture, so it is destroyed before the clock and queue it
// was given.
struct PollerFixture {
    GatedClock clock;
    ManualQueue mainQueue;
    std::shared_ptr<lumora::platform::SimulatedMonitor> monitor;
    std::shared_ptr<lumora::sdk::LumoraDevice> device;
    std::shared_ptr<RecordingMainAppService> host = std::make_shared<RecordingMainAppService>();

    explicit PollerFixture(std::uint16_t orientation, const char* displayId = "2") {
        monitor = lumora::sdk::testing::makeMonitor(lumora::sdk::testing::monitorFacts("KVO QK16", "A1"), "",
                                                    {{0xAA, {orientation, 4}}});
        device = std::make_shared<lumora::sdk::LumoraDevice>(
            "QK16", "A1", "QK16", std::make_shared<lumora::sdk::ChannelCell>(monitor));
        // A null displayId leaves the entry out altogether, while "" stores an empty one; both
        // cases are tested.
        if (displayId) {
            device->deviceInformation()["DisplayId"] = displayId;
        }
    }
};

TEST(OrientationPollingTest, FollowsTheMonitorOnceAndThenFindsThemEqual) {
    PollerFixture f(2);
    OrientationPollingService service(f.mainQueue, f.clock);
    auto logger = std::make_shared<lumora::testing::RecordingLogger>();
    ::testing::internal::CaptureStdout();
    service.start(f.device, f.host, logger, std::chrono::seconds(3));
    f.clock.waitForPause(1);
    f.clock.passOne();
    service.stop();
    // Each cycle's values are a diagnostic for the log at debug level, not for standard output.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // Cycle one has the screen at 0 degrees, which counts as 1, against a reported 2, so it asks
    // for 90 on display 2. Cycle two finds 90, which counts as 2, and asks for nothing; hence one
    // request after two cycles.
    EXPECT_EQ(f.host->rotationRequests(), (std::vector<std::pair<std::uint32_t, int>>{{2, 90}}));
    EXPECT_EQ(f.clock.lastPause(), std::chrono::seconds(3));
    const auto debug = logger->messages(lumora::sdk::LoggerLevel::Debug);
    ASSERT_GE(debug.size(), 2u);
    EXPECT_EQ(debug[0], "[Pellora]rotationValue:0 currentValue:1 curVCP:2");
    EXPECT_EQ(debug[1], "[Pellora]rotationValue:90 currentValue:2 curVCP:2");
    EXPECT_TRUE(logger->contains("[Pellora]Set Screen Rotation to degrees:90"));
    f.mainQueue.runUntilIdle();
    EXPECT_EQ(service.rotationValue.get(), 2u);
    EXPECT_EQ(service.maxValue.get(), 4u);
}

TEST(OrientationPollingTest, OnlyAReportOfAnOrientationRequestsARotation) {
    // A report of 1 matches the unrotated screen, and 0 and 0xFF are no orientation, so none of
    // them leads to a request.
    for (const std::uint16_t reported : {0, 0xFF, 1}) {
        PollerFixture f(reported);
        OrientationPollingService service(f.mainQueue, f.clock);
        ::testing::internal::CaptureStdout();
        service.start(f.device, f.host, nullptr, std::chrono::seconds(3));
        f.clock.waitForPause(1);
        service.stop();
        ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(f.host->rotationRequests().empty()) << reported;
    }
    PollerFixture silent(2);
    silent.monitor->setSilent(true);  // a failed read leaves 0 and asks for nothing
    OrientationPollingService service(silent.mainQueue, silent.clock);
    ::testing::internal::CaptureStdout();
    service.start(silent.device, silent.host, nullptr, std::chrono::seconds(3));
    silent.clock.waitForPause(1);
    service.stop();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(silent.host->rotationRequests().empty());
    silent.mainQueue.runUntilIdle();
    EXPECT_EQ(service.rotationValue.get(), 0u);
}

TEST(OrientationPollingTest, WithoutADisplayNumberTheLoopEndsAfterItsFirstRead) {
    // 4294967296 is one more than 32 bits hold. The cast is needed because a bare nullptr and a
    // string literal give the list no common type.
    for (const char* displayId : {static_cast<const char*>(nullptr), "", "abc", "4294967296", "-1"}) {
        PollerFixture f(2, displayId);
        OrientationPollingService service(f.mainQueue, f.clock);
        service.start(f.device, f.host, nullptr, std::chrono::seconds(3));
        // This loop ends without pausing, so waitForPause(1) would never return; the read count is
        // polled instead.
        ASSERT_TRUE(eventually([&] { return f.monitor->statistics().vcpGets == 1; }));
        service.start(f.device, f.host, nullptr, std::chrono::seconds(3));  // ended, still held: nothing
        EXPECT_TRUE(service.hasTask());
        service.stop();
        EXPECT_EQ(f.monitor->statistics().vcpGets, 1) << (displayId ? displayId : "none");
        EXPECT_EQ(f.clock.waits(), 0);
        EXPECT_TRUE(f.host->rotationRequests().empty());
    }
}

TEST(OrientationPollingTest, StartTwiceKeepsOneTaskAndStopDuringThePauseEndsAtOnce) {
    PollerFixture f(1);
    OrientationPollingService service(f.mainQueue, f.clock);
    ::testing::internal::CaptureStdout();
    service.start(f.device, f.host, nullptr, std::chrono::seconds(3));
    // Ignored because a task is already held; a second loop would show as a second read and a
    // second pause below.
    service.start(f.device, f.host, nullptr, std::chrono::seconds(1));
    f.clock.waitForPause(1);
    service.stop();  // returns although the gate never opens
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(f.clock.waits(), 1);
    EXPECT_EQ(f.monitor->statistics().vcpGets, 1);
    EXPECT_FALSE(service.hasTask());
}

TEST(OrientationPollingTest, DestroyingTheServiceDropsItsLatePublications) {
    PollerFixture f(3);
    {
        // There is no stop() here: the destructor has to end the paused loop. The block closes
        // before the queue runs, so the publication outlives its service.
        OrientationPollingService service(f.mainQueue, f.clock);
        ::testing::internal::CaptureStdout();
        service.start(f.device, f.host, nullptr, std::chrono::seconds(3));
        f.clock.waitForPause(1);
        ::testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(f.mainQueue.runUntilIdle(), 1u);  // the publication runs and touches nothing
}

TEST(DisplayIdTest, DecimalTextOnly) {
    // The whole text must be digits, with at most a leading plus. 4294967295 is the largest 32-bit
    // value and passes; "12a" is refused rather than read as 12, and "-0" is refused for its sign.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"2", 2},
        {"+7", 7},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"-0", std::nullopt},
        {" 1", std::nullopt},
        {"0x10", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        lumora::sdk::LumoraDevice device("M", "S", "M", nullptr);
        device.deviceInformation()["DisplayId"] = text;
        EXPECT_EQ(displayIdOf(&device), expected) << text;
    }
    EXPECT_FALSE(displayIdOf(nullptr));
}

}  // namespace
