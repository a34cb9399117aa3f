// A host whose debug callback calls back into the manager while another host thread stops and starts
// the same display. None of these may deadlock: a watchdog turns a hang into a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "lumora/platform/sim/simulated_screen_capture.h"
#include "screen_capture_manager.h"

namespace lumora::capture {
namespace {

enum class ReentryCall { update, start, stop, destroy };

constexpr std::uint32_t kReentryDisplay = 2;

// The callback is a plain C function, so what it calls lives here.
struct ReentryHost {
    static inline std::atomic<ScreenCaptureManager*> manager{nullptr};
    static inline std::atomic<ReentryCall> which{ReentryCall::update};
    static inline std::atomic<int> callsIn{0};
    static inline std::atomic<int> inFlight{0};

    static void callback(const char* message) {
        ++inFlight;
        call(message);
        --inFlight;
    }

    static void call(const char* message) {
        // Only the stream thread's message: the others come from the calls made here.
        auto* target = manager.load();
        if (target == nullptr || std::strcmp(message, "stream capture") != 0) {
            return;
        }
        ++callsIn;
        switch (which.load()) {
            case ReentryCall::update:
                target->updateContent();
                break;
            case ReentryCall::start:
                target->startCaptureWithDisplayId(kReentryDisplay);
                break;
            case ReentryCall::stop:
                target->stop(kReentryDisplay);
                break;
            case ReentryCall::destroy:
                target->destory(kReentryDisplay);
                break;
        }
    }
};

// Runs `body` on a thread of its own; a body that does not end in time is a deadlock, and the
// process ends with a failure instead of hanging the run.
template <typename Body>
void withReentryWatchdog(const char* what, Body body) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread runner([&] {
        body();
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
        std::fprintf(stderr, "deadlock: the callback calling %s never returned\n", what);
        std::fflush(stderr);
        std::abort();
    }
    lock.unlock();
    runner.join();
}

TEST(CaptureReentryTest, EachCallFromACallbackWhileAnotherThreadStopsAndStarts) {
    const struct {
        ReentryCall call;
        const char* name;
    } cases[] = {{ReentryCall::update, "update"},
                 {ReentryCall::start, "start"},
                 {ReentryCall::stop, "stop"},
                 {ReentryCall::destroy, "destroy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = std::make_shared<platform::SimulatedScreenCapture>(
            std::vector<platform::CaptureDisplay>{{kReentryDisplay, 64, 32}}, std::chrono::milliseconds{1});
        ScreenCaptureManager manager(sim);
        ASSERT_FALSE(manager.updateContent());
        manager.SetDebugCallback(&ReentryHost::callback);
        ReentryHost::which = c.call;
        ReentryHost::callsIn = 0;
        ReentryHost::manager = &manager;
        withReentryWatchdog(c.name, [&manager] {
            manager.startCaptureWithDisplayId(kReentryDisplay);
            // Frames come every millisecond; stops land before, during and after them.
            for (int i = 0; i < 400 && ReentryHost::callsIn < 40; ++i) {
                manager.stop(kReentryDisplay);
                manager.startCaptureWithDisplayId(kReentryDisplay);
                std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 4)));
            }
            // A loaded machine may give no frame between a start and its stop: the stream that runs
            // now goes on until its callback has called back in (the bound only ends a hang).
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (ReentryHost::callsIn == 0 && std::chrono::steady_clock::now() < bound) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // A stream stopped from its own callback finishes that call on its own thread: let it
            // leave the manager before the manager goes.
            ReentryHost::manager = nullptr;
            while (ReentryHost::inFlight > 0) {
                std::this_thread::yield();
            }
            manager.destory(kReentryDisplay);
        });
        EXPECT_GT(ReentryHost::callsIn.load(), 0) << "the callback called back in";
        EXPECT_EQ(sim->runningStreams(kReentryDisplay), 0);
    }
}

}  // namespace
}  // namespace lumora::capture
