/*
 * Runs a MonitorReachCheck against simulated monitors and checks when it decides, what it reports
 * and how often it touches a monitor. A test starts the check, publishes a device list, then pumps
 * the queue until an outcome arrives. The detection is a stub that counts its runs and notes which
 * answers it was handed. The counters of the monitors and of the manual clock then show whether
 * anything was asked twice or waited for.
 */
#include "lumora/app/monitor_reach_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_monitor.h"

namespace lumora::app {
namespace {

using ::testing::SizeIs;

std::shared_ptr<platform::SimulatedMonitor> monitorWithBrightness(std::uint16_t current) {
    platform::SimulatedMonitorDefinition definition;
    definition.name = "KVO Q27";
    // The current value comes first and the maximum second: 64 here is later read back as 64 out
    // of 100.
    definition.vcp[sdk::vcp::kBrightness] = {current, 100};
    return std::make_shared<platform::SimulatedMonitor>(definition);
}

// A null channel gives a record with a null handle, a listed monitor that cannot be asked; list()
// leaves it out of listedChannels.
sdk::LumoraDevicePtr recordOn(const std::shared_ptr<platform::I2CChannel>& channel, const std::string& name) {
    return std::make_shared<sdk::LumoraDevice>(name, name + "-1", name,
                                               channel ? std::make_shared<sdk::ChannelCell>(channel) : nullptr);
}

struct CheckFixture {
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<DevicesViewModel> devices = std::make_shared<DevicesViewModel>();
    platform::ManualClock clock;
    std::vector<MonitorReachCheck::Outcome> outcomes;
    int detections = 0;
    std::vector<std::optional<bool>> known;  // what the detection was told of each listed channel
    std::vector<std::shared_ptr<platform::I2CChannel>> listedChannels;

    // Both lambdas capture this, so the fixture must outlive the check. The tests declare the
    // fixture first, which destroys the check first.
    std::unique_ptr<MonitorReachCheck> start() {
        auto check = std::make_unique<MonitorReachCheck>(
            MonitorReachCheck::Parts{devices, queue, &clock,
                                     [this](platform::Clock&, const sdk::KnownAnswer& answer) {
                                         ++detections;
                                         known.clear();
                                         for (const auto& channel : listedChannels) known.push_back(answer(*channel));
                                         // One default display is enough: a size of 1 in the
                                         // outcome shows that the detection's result was passed
                                         // on.
                                         return std::vector<sdk::DetectedDisplay>{sdk::DetectedDisplay{}};
                                     }},
            [this](const MonitorReachCheck::Outcome& outcome) { outcomes.push_back(outcome); });
        check->start();
        return check;
    }
    // The channels are noted before anything is published, because the detection reads them when
    // the check runs it. The list is set before the report flag, so whoever sees the flag turn
    // true finds the list filled.
    void list(std::vector<sdk::LumoraDevicePtr> records) {
        for (const auto& record : records) {
            if (record->handle()) listedChannels.push_back(record->handle()->channel());
        }
        devices->deviceList.set(std::move(records));
        devices->hasFinderReport.set(true);
    }
    // The main queue until the check decided (its monitors answer on threads of their own).
    void runUntilDecided() {
        // The limit runs on the real clock, since the manual one does not measure the threads'
        // time. A check that never decides then fails on the outcome count instead of hanging.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (outcomes.empty() && std::chrono::steady_clock::now() < limit) {
            queue->runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST(MonitorReachCheck, TheFirstAnswerDecidesAndItsReadingIsHandedToThePage) {
    CheckFixture f;
    auto silent = monitorWithBrightness(10);
    silent->setSilent(true);
    auto answering = monitorWithBrightness(64);
    const auto check = f.start();
    const auto waitsOfThisThread = platform::clockWaitsOnThread(std::this_thread::get_id());
    const auto record = recordOn(answering, "KR32U");
    // The silent monitor is listed first and one without a channel last, so neither may keep the
    // answering one from deciding.
    f.list({recordOn(silent, "NK27QG"), record, recordOn(nullptr, "NoBus")});
    f.runUntilDecided();
    ASSERT_THAT(f.outcomes, SizeIs(1));
    EXPECT_TRUE(f.outcomes[0].answered);
    EXPECT_EQ(f.detections, 0) << "an answer needs no reasons";
    EXPECT_EQ(platform::clockWaitsOnThread(std::this_thread::get_id()), waitsOfThisThread)
        << "no monitor was asked on the main queue's thread";

    // Counted after the decision: the read below returns 64 through the same record's handle while
    // this count stays put.
    const auto getsBefore = answering->statistics().vcpGets;
    sdk::VCPAPI api(f.clock);
    std::uint32_t current = 0, maximum = 0;
    ASSERT_TRUE(api.GetBrightness(record->handle(), current, maximum));
    EXPECT_EQ(current, 64u);
    EXPECT_EQ(answering->statistics().vcpGets, getsBefore) << "the page's read took the check's reading";
}

TEST(MonitorReachCheck, WhenNoneAnswersTheDisplaysAreToldWithoutAskingAgain) {
    CheckFixture f;
    auto first = monitorWithBrightness(10);
    auto second = monitorWithBrightness(20);
    first->setSilent(true);
    second->setSilent(true);
    const auto check = f.start();
    // Taken before the list is published, so the differences below belong to the check: two writes
    // over two monitors, and no reads.
    const auto writesBefore = first->statistics().writes + second->statistics().writes;
    const auto readsBefore = first->statistics().reads + second->statistics().reads;
    f.list({recordOn(first, "KR32U"), recordOn(second, "NK27QG")});
    f.runUntilDecided();
    ASSERT_THAT(f.outcomes, SizeIs(1));
    EXPECT_FALSE(f.outcomes[0].answered);
    EXPECT_THAT(f.outcomes[0].displays, SizeIs(1)) << "what the detection told";
    EXPECT_EQ(f.detections, 1);
    EXPECT_EQ(f.known, (std::vector<std::optional<bool>>{false, false})) << "each asked once, not again";
    EXPECT_EQ(first->statistics().writes + second->statistics().writes - writesBefore, 2) << "one write each";
    EXPECT_EQ(first->statistics().reads + second->statistics().reads - readsBefore, 0)
        << "a write no device acknowledged is the answer: nothing is read after it";
    EXPECT_EQ(f.clock.sleepCount(), 0) << "nor waited for";
}

// No monitor of the maker at all: the first report, empty, is enough to tell.
TEST(MonitorReachCheck, AnEmptyFirstReportIsToldAtOnce) {
    CheckFixture f;
    const auto check = f.start();
    f.queue->runUntilIdle();
    EXPECT_TRUE(f.outcomes.empty()) << "nothing before the finders report";
    // An empty list still sets the report flag, and that flag alone must bring the outcome.
    f.list({});
    f.runUntilDecided();
    ASSERT_THAT(f.outcomes, SizeIs(1));
    EXPECT_FALSE(f.outcomes[0].answered);
    EXPECT_EQ(f.clock.sleepCount(), 0);
}

}  // namespace
}  // namespace lumora::app
