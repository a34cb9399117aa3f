#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lumora/platform/clock.h"
#include "lumora/platform/run_loop_queue.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/task_core.h"
#include "lumora/testing/process_threads.h"

using namespace std::chrono_literals;
using lumora::platform::ManualQueue;
using lumora::platform::RunLoopQueue;
using lumora::platform::SerialQueue;

TEST(ManualQueue, PostNeverRunsInlineAndKeepsCallOrder) {
    ManualQueue queue;
    std::vector<int> order;
    queue.post([&] {
        order.push_back(1);
        // Posted from inside a task: runs after this task returns, behind what is already queued.
        queue.post([&] { order.push_back(3); });
        EXPECT_TRUE(queue.isCurrent());
    });
    queue.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(queue.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualQueue, DelayedTasksRunInDueOrderWhenTheClockReachesThem) {
    ManualQueue queue;
    std::vector<int> order;
    queue.postAfter(20ms, [&] { order.push_back(20); });
    queue.postAfter(10ms, [&] { order.push_back(10); });
    queue.postAfter(10ms, [&] { order.push_back(11); });
    EXPECT_EQ(queue.runUntilIdle(), 0u);
    queue.advance(9ms);
    EXPECT_TRUE(order.empty());
    queue.advance(1ms);
    EXPECT_EQ(order, (std::vector<int>{10, 11}));
    queue.advance(10ms);
    EXPECT_EQ(order, (std::vector<int>{10, 11, 20}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(SerialQueue, RunsTasksInOrderOnItsOwnThread) {
    std::vector<int> order;
    std::atomic<bool> onQueue{true};
    {
        SerialQueue queue("test.serial");
        for (int i = 0; i < 100; ++i) {
            queue.post([&, i] {
                order.push_back(i);
                onQueue = onQueue && queue.isCurrent();
            });
        }
        EXPECT_FALSE(queue.isCurrent());
        queue.drain();
        EXPECT_EQ(order.size(), 100u);
    }
    EXPECT_TRUE(onQueue);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

// The thread comes with the first task: a queue that never gets one costs none, and first posts from
// several threads at once start one thread, whose tasks all know they run on it; destruction ends it.
TEST(SerialQueue, ItsThreadStartsWithTheFirstTask) {
    using lumora::testing::threadsNamed;
    // Set by a thread-local object of the queue's thread as that thread ends.
    struct AtThreadEnd {
        std::atomic<bool>* ended = nullptr;
        ~AtThreadEnd() {
            if (ended) *ended = true;
        }
    };
    std::atomic<bool> ended{false};
    std::atomic<int> onQueue{0};
    std::mutex seenMutex;
    std::set<std::thread::id> seen;
    {
        SerialQueue idle("test.idle");
        SerialQueue queue("test.lazy");
        EXPECT_EQ(threadsNamed("test.idle"), 0u);
        EXPECT_EQ(threadsNamed("test.lazy"), 0u);
        std::vector<std::thread> posters;
        for (int i = 0; i < 8; ++i) {
            posters.emplace_back([&] {
                queue.post([&] {
                    onQueue += queue.isCurrent() ? 1 : 0;
                    std::lock_guard lock(seenMutex);
                    seen.insert(std::this_thread::get_id());
                });
            });
        }
        for (auto& poster : posters) poster.join();
        queue.post([&ended] {
            static thread_local AtThreadEnd atEnd;
            atEnd.ended = &ended;
        });
        queue.drain();
        EXPECT_EQ(threadsNamed("test.lazy"), 1u);
        EXPECT_EQ(threadsNamed("test.idle"), 0u);
        EXPECT_FALSE(ended);
    }
    EXPECT_EQ(onQueue, 8);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(ended) << "the destruction waited for the thread to end";
}

// A task that holds the last reference to its queue (a service stopped from its own callback): the
// queue is destroyed on its own thread, which cannot wait for itself; the tasks already posted still run.
TEST(SerialQueue, ATaskMayHoldTheLastReferenceToItsQueue) {
    auto queue = std::make_shared<SerialQueue>("test.self");
    std::promise<void> released;
    std::promise<bool> laterRan;
    queue->post([held = queue, released = released.get_future().share()] { released.wait(); });
    queue->post(
        [&laterRan, weak = std::weak_ptr<SerialQueue>(queue)] { laterRan.set_value(weak.expired()); });
    queue.reset();
    released.set_value();
    auto ran = laterRan.get_future();
    ASSERT_EQ(ran.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(ran.get()) << "the task after it ran once the queue was gone";
}

// A queue whose thread sleeps between tasks: tasks posted one after another's end (as by a caller that
// waits for each, the sender of usage events) and all at once run in order, a delayed one still runs,
// destruction runs what was posted and ends the thread.
TEST(SerialQueue, SleepingBetweenTasksKeepsOrderAndLosesNothing) {
    {
        std::vector<int> order;
        {
            SerialQueue queue("test.looking");
            for (int i = 0; i < 50; ++i) {
                std::promise<void> ran;
                queue.post([&, i] {
                    order.push_back(i);
                    ran.set_value();
                });
                ASSERT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);
            }
            std::promise<void> delayed;
            queue.postAfter(2ms, [&] { delayed.set_value(); });
            ASSERT_EQ(delayed.get_future().wait_for(30s), std::future_status::ready);
            for (int i = 50; i < 100; ++i) queue.post([&, i] { order.push_back(i); });
        }
        EXPECT_EQ(lumora::testing::threadsNamedOnceEnded("test.looking"), 0u);
        ASSERT_EQ(order.size(), 100u);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

// Tasks posted while the runner is busy wake nobody: it takes them in the same round, in order.
TEST(TaskCore, PostsWhileTheRunnerIsBusyWakeNobody) {
    lumora::platform::TaskCore tasks;
    bool stop = false;
    std::thread runner([&] {
        auto lock = tasks.lock();
        while (tasks.runNext(lock, true, stop)) {
        }
    });
    std::promise<void> entered, release, lastRan;
    std::shared_future<void> released = release.get_future().share();
    tasks.post([&entered, released] {
        entered.set_value();
        released.wait();
    });
    ASSERT_EQ(entered.get_future().wait_for(30s), std::future_status::ready);
    const std::size_t before = tasks.wakeUps();  // the first post woke the runner if it was asleep yet
    EXPECT_LE(before, 1u);
    constexpr int kQueued = 100;
    std::vector<int> order;
    for (int i = 0; i < kQueued; ++i) {
        tasks.post([&order, &lastRan, i] {
            order.push_back(i);
            if (i == kQueued - 1) lastRan.set_value();
        });
    }
    release.set_value();
    ASSERT_EQ(lastRan.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(tasks.wakeUps(), before);
    {
        auto lock = tasks.lock();
        stop = true;
    }
    tasks.wakeAll();
    runner.join();
    ASSERT_EQ(order.size(), std::size_t{kQueued});
    for (int i = 0; i < kQueued; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(SerialQueue, DelayedTaskWaitsAtLeastItsDelay) {
    SerialQueue queue("test.delay");
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> ran{false};
    std::chrono::steady_clock::duration waited{};
    queue.postAfter(30ms, [&] {
        waited = std::chrono::steady_clock::now() - start;
        ran = true;
    });
    while (!ran) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(waited, 30ms);
}

TEST(RunLoopQueue, RunsPostsFromOtherThreadsUntilQuit) {
    RunLoopQueue queue;
    std::vector<int> seen;
    std::thread poster([&] {
        for (int i = 0; i < 10; ++i) {
            queue.post([&, i] { seen.push_back(i); });
        }
        queue.post([&] { queue.quit(); });
    });
    queue.run();
    poster.join();
    EXPECT_EQ(seen.size(), 10u);
}

// Each wait counts on the thread that made it, whichever clock made it, so a check of one thread (the UI
// thread) sees its own waits and none of a worker's.
TEST(ClockWaits, CountOnTheThreadThatWaited) {
    using lumora::platform::clockWaitsOnThread;
    lumora::platform::ManualClock manual;
    lumora::platform::SystemClock real;
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        real.sleepFor(1ms);
        manual.sleepFor(50ms);
        manual.waitFor(20ms, {});
        real.waitFor(1ms, {});
    });
    worker.join();
    const auto here = std::this_thread::get_id();
    const auto before = clockWaitsOnThread(here);
    const auto workerWaits = clockWaitsOnThread(workerId);
    EXPECT_EQ(workerWaits.count, 4);
    EXPECT_EQ(workerWaits.total, 72ms);

    manual.sleepFor(50ms);
    const auto after = clockWaitsOnThread(here);
    EXPECT_EQ(after.count, before.count + 1);
    EXPECT_EQ(after.total, before.total + 50ms);
    EXPECT_EQ(clockWaitsOnThread(workerId), workerWaits);
}

// A monitor's thread may still wait on the clock between two DDC/CI transfers while the process exits:
// the record of waits by thread must still be there for it. The probe (tests/exit_while_working.cpp)
// exits while a thread of its own waits without pause.
TEST(SystemClock, AThreadStillWaitingWhileTheProcessExitsDoesNotCrash) {
    const char* probe = std::getenv("LUMORA_EXIT_PROBE");
    ASSERT_TRUE(probe) << "LUMORA_EXIT_PROBE names the probe program";
    std::vector<int> failed;
    for (int run = 0; run < 30; ++run) {
        const int status = std::system((std::string(probe) + " clock").c_str());
        if (status != 0) failed.push_back(status);
    }
    EXPECT_TRUE(failed.empty()) << failed.size() << " of 30 exits failed, the first with status "
                                << failed[0];
}
