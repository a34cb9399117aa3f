#include "lumora/glassesdevice/c_interface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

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
    const auto deadline = std::chrono::steady_clock::now() + 10s;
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

}  // namespace
}  // namespace lumora::glassesdevice
