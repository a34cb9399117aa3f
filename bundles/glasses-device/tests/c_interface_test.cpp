#include "lumora/glassesdevice/c_interface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "lumora/glassesdevice/simulated_glasses.h"
#include "service_fixture.h"

namespace lumora::glassesdevice {
namespace {

using namespace std::chrono_literals;
using testing::outputReport;

nlohmann::json taken(char* text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    std::free(text);
    return json;
}

// Waits (with a generous bound, not a timing) until the condition holds.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The C interface over a service whose HID thread runs over a simulated service.
class CInterfaceTest : public testing::ServiceFixture {
public:
    // What the attach callback (a plain function) reaches.
    static inline VeyraDevice* callbackService = nullptr;
    static inline std::atomic<int> connectResult{1};
    static inline std::atomic<int> attaches{0};

protected:
    CInterfaceTest() {
        callbackService = &service;
        attaches = 0;
    }
    ~CInterfaceTest() override {
        service.stopService();
        callbackService = nullptr;
    }
};

TEST_F(CInterfaceTest, DevicesBeforeInitIsAnEmptyList) {
    EXPECT_EQ(taken(capi::devices(service)), (nlohmann::json{{"count", 0}, {"id", nlohmann::json::array()}}));
    EXPECT_EQ(capi::connect(service), -1);
}

TEST_F(CInterfaceTest, InitTwiceStartsOneHidThread) {
    EXPECT_EQ(capi::init(service), 0);
    EXPECT_EQ(capi::init(service), 0);
    EXPECT_TRUE(service.hidThreadRunning());
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(backend->mutex);
        return backend->opens == 1;
    }));
    service.stopService();
    EXPECT_FALSE(service.hidThreadRunning());
    std::lock_guard lock(backend->mutex);
    EXPECT_EQ(backend->opens, 1);
}

TEST_F(CInterfaceTest, ConnectToAnAnnouncedDeviceAndWriteToIt) {
    backend->pluggedIn = {testing::glassesInfo(0x42)};
    capi::init(service);
    ASSERT_TRUE(eventually([&] { return taken(capi::devices(service))["count"] == 1; }));
    EXPECT_EQ(taken(capi::devices(service)), (nlohmann::json{{"count", 1}, {"id", {0x42}}}));
    EXPECT_EQ(capi::connect(service), 0);
    EXPECT_EQ(capi::connect(service), 0);
    EXPECT_EQ(writer.reports().size(), 2u);  // one version request, one touch mode
    service.setBrightness(0);
    EXPECT_EQ(writer.reports().back(), outputReport({0x07, 0x01}));
    EXPECT_EQ(taken(capi::getEuler(service)), (nlohmann::json{{"roll", 0.0}, {"pitch", 0.0}, {"yaw", 0.0}}));
}

TEST_F(CInterfaceTest, ReleaseThenInitNeverReportsAStaleDevice) {
    backend->pluggedIn = {testing::glassesInfo(5)};
    capi::init(service);
    ASSERT_TRUE(eventually([&] { return taken(capi::devices(service))["count"] == 1; }));
    service.stopService();
    backend->pluggedIn.clear();  // unplugged while released
    capi::init(service);
    EXPECT_EQ(capi::connect(service), -1);
    EXPECT_EQ(taken(capi::devices(service))["count"], 0);
}

void connectFromCallback(std::int32_t) {
    CInterfaceTest::connectResult = static_cast<int>(capi::connect(*CInterfaceTest::callbackService));
    ++CInterfaceTest::attaches;
}

TEST_F(CInterfaceTest, AttachCallbackThatConnectsReturns) {
    service.SetDeviceConnectedCallback(&connectFromCallback);
    backend->pluggedIn = {testing::glassesInfo(8)};
    capi::init(service);
    ASSERT_TRUE(eventually([&] { return attaches.load() == 1; }));
    EXPECT_EQ(connectResult.load(), 0);
    EXPECT_TRUE(service.isConnected());
}

// A host whose attach callback releases the service at once and, when asked, starts it again itself.
struct ReleasingHost {
    static inline VeyraDevice* service = nullptr;
    static inline std::atomic<int> attaches{0};
    static inline std::atomic<bool> initFromCallback{false};
    static void onAttach(std::int32_t) {
        service->stopService();
        if (initFromCallback.exchange(false)) capi::init(*service);
        ++attaches;
    }
};

// Ends the process when the guarded work hangs, so that a hang fails the test instead of the run.
class ReleaseLoopWatchdog {
public:
    explicit ReleaseLoopWatchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "hung: no end within %lld s\n", static_cast<long long>(limit.count()));
                  std::abort();
              }
          }) {}
    ~ReleaseLoopWatchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// The simulated glasses keep reporting on a thread of their own while the attach callback releases
// the service and the host (or, every other round, the callback itself) starts it again at once: each
// start waits for the previous run to end, and each thread is joined once.
TEST(ReleaseFromCallback, ThenInitAHundredTimes) {
    SimulatedGlassesDefinition definition;
    definition.device = testing::glassesInfo(3);
    definition.rotationRate = {0, 0, 0.5};
    testing::RecordingWriter writer;
    VeyraDevice device(std::make_unique<SimulatedGlassesBackend>(definition, platform::systemClock()), writer,
                       platform::systemClock());
    ReleasingHost::service = &device;
    ReleasingHost::attaches = 0;
    device.SetDeviceConnectedCallback(&ReleasingHost::onAttach);
    {
        const ReleaseLoopWatchdog guard(60s);
        for (int round = 0; round < 100; ++round) {
            const bool fromCallback = round % 2 == 1;
            ReleasingHost::initFromCallback = fromCallback;
            const int expected = ReleasingHost::attaches + (fromCallback ? 2 : 1);
            EXPECT_EQ(capi::init(device), 0);
            ASSERT_TRUE(eventually([&] { return ReleasingHost::attaches >= expected; })) << round;
        }
        // Still whole: a plain start lists the glasses and connects.
        device.SetDeviceConnectedCallback(nullptr);
        capi::init(device);
        EXPECT_TRUE(eventually([&] { return taken(capi::devices(device))["count"] == 1; }));
        EXPECT_EQ(capi::connect(device), 0);
        device.stopService();
    }
    EXPECT_FALSE(device.hidThreadRunning());
    ReleasingHost::service = nullptr;
}

}  // namespace
}  // namespace lumora::glassesdevice
