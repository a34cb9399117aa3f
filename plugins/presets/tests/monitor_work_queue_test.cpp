/*
 * Drives MonitorWorkQueue with two queues that run when the test says so, one for the monitor and
 * one for the main side. This makes the steps between them visible: work runs on the monitor
 * queue, its result crosses to the main queue, and waiting writes are merged by key.
 */
#include "model/monitor_work_queue.h"

#include <gtest/gtest.h>

#include "lumora/platform/sim/manual_queue.h"

using lumora::platform::ManualQueue;
using lumora::presets::MonitorWorkQueue;

namespace {

struct QueueFixture {
    std::shared_ptr<ManualQueue> monitor = std::make_shared<ManualQueue>();
    ManualQueue main;
    // Declared last because it is built from the two queues above it.
    MonitorWorkQueue work{monitor, main};
};

TEST(MonitorWorkQueueTest, ResultsComeBackOnTheMainQueueWhileTheirPageLives) {
    QueueFixture f;
    auto page = std::make_shared<int>(0);
    std::vector<std::string> order;
    f.work.run<int>(
        page,
        [&] {
            order.push_back("work");
            return 7;
        },
        [&](int result) { order.push_back("done " + std::to_string(result)); });
    // Nothing reaches the main queue before the work has run.
    EXPECT_EQ(f.main.runUntilIdle(), 0u);
    f.monitor->runUntilIdle();
    EXPECT_EQ(order, std::vector<std::string>{"work"});
    f.main.runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"work", "done 7"}));

    // A page gone before its result arrives is never touched.
    f.work.run(
        page, [&] { order.push_back("second"); }, [&] { order.push_back("late"); });
    f.monitor->runUntilIdle();
    // The page goes after the work but before delivery, so "second" is recorded and "late" is not.
    page.reset();
    f.main.runUntilIdle();
    EXPECT_EQ(order.back(), "second");
}

TEST(MonitorWorkQueueTest, WaitingWritesOfOneKeyCollapseIntoTheNewestInCallOrder) {
    QueueFixture f;
    std::vector<std::string> written;
    // Ten writes wait under two keys, and the newest of each, 5, is what runs.
    for (int value = 1; value <= 5; ++value) {
        f.work.write("brightness@A", [&, value] { written.push_back("A " + std::to_string(value)); });
        f.work.write("brightness@B", [&, value] { written.push_back("B " + std::to_string(value)); });
    }
    f.work.write("gamma@A", [&] { written.push_back("gamma"); });
    f.monitor->runUntilIdle();
    EXPECT_EQ(written, (std::vector<std::string>{"A 5", "B 5", "gamma"}));
    f.work.write("brightness@A", [&] { written.push_back("A 6"); });
    f.monitor->runUntilIdle();
    EXPECT_EQ(written.back(), "A 6");  // a key that ran takes new writes again
}

}  // namespace
