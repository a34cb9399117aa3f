#include "lumora/app/qt_main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "test_support.h"

using namespace std::chrono_literals;
using lumora::app::QtMainQueue;
using ::testing::ElementsAre;

namespace {

// Runs the event loop until `done` says so; the safety timer only ends a broken test.
void runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &loop, &QEventLoop::quit);
    safety.start(10s);
    while (!done() && safety.isActive()) {
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

TEST(QtMainQueueTest, RunsTasksOnTheGuiThreadInPostOrderFromAnyThread) {
    lumora::app::testing::ensureQtApplication();
    QtMainQueue queue;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> ranOnQueue{true};
    auto record = [&](int value) {
        return [&, value] {
            ranOnQueue = ranOnQueue && queue.isCurrent();
            std::lock_guard lock(mutex);
            order.push_back(value);
        };
    };

    queue.post(record(1));
    queue.post([&] {
        // Posted from inside a task: runs after everything already queued.
        queue.post(record(4));
        record(2)();
    });
    std::thread other([&] {
        EXPECT_FALSE(queue.isCurrent());
        queue.post(record(3));
    });
    other.join();
    EXPECT_TRUE(queue.isCurrent());  // the test runs on the GUI thread
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(order.empty());  // never inline
    }
    runUntil([&] {
        std::lock_guard lock(mutex);
        return order.size() == 4;
    });
    EXPECT_THAT(order, ElementsAre(1, 2, 3, 4));
    EXPECT_TRUE(ranOnQueue);
}

TEST(QtMainQueueTest, DelayedTasksDueTogetherKeepPostOrder) {
    lumora::app::testing::ensureQtApplication();
    QtMainQueue queue;
    std::vector<int> order;
    queue.postAfter(2ms, [&] { order.push_back(2); });
    queue.postAfter(2ms, [&] { order.push_back(3); });
    queue.postAfter(0ms, [&] { order.push_back(1); });
    runUntil([&] { return order.size() == 3; });
    EXPECT_THAT(order, ElementsAre(1, 2, 3));
}

// Closed, the queue destroys what it still holds, delayed tasks too, before it returns, and drops what is
// posted afterwards from any thread, without running any of it.
TEST(QtMainQueueTest, AClosedQueueDestroysWhatItHeldAndDropsLaterPosts) {
    lumora::app::testing::ensureQtApplication();
    QtMainQueue queue;
    const auto held = std::make_shared<int>(0);
    int ran = 0;
    queue.post([held, &ran] { ++ran; });
    queue.postAfter(10min, [held, &ran] { ++ran; });
    bool reached = false;
    queue.post([&reached] { reached = true; });
    runUntil([&] { return reached; });  // the first has run and the delayed one waits on its timer
    queue.post([held, &ran] { ++ran; });  // still queued at the close
    ASSERT_EQ(ran, 1);
    queue.close();
    EXPECT_EQ(held.use_count(), 1) << "a task the queue held was not destroyed";
    std::thread other([&] { queue.post([held, &ran] { ++ran; }); });
    other.join();
    queue.post([held, &ran] { ++ran; });
    queue.postAfter(1ms, [held, &ran] { ++ran; });
    EXPECT_EQ(held.use_count(), 1) << "a task posted after the close was kept";
    QEventLoop loop;
    loop.processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ran, 1);
}

}  // namespace
