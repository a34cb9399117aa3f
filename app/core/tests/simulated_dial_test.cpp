// The dial of the simulated mode: found by the SDK's HID manager as the maker's accessory, its
// sideband query answered as open, and its control interface switched by a set as the real one is.
#include "lumora/app/simulated_dial.h"

#include <gtest/gtest.h>

#include "lumora/contract/hid_manager.h"
#include "lumora/platform/sim/manual_queue.h"

namespace lumora::app {
namespace {

TEST(SimulatedDial, IsFoundAsTheAccessoryAndAnswersItsSwitches) {
    auto queue = std::make_shared<platform::ManualQueue>();
    sdk::HIDManager manager(makeSimulatedDialService(0x2ECF, queue));
    sdk::HIDManagerAPI api(manager);
    std::vector<sdk::LumoraHIDDevicePtr> added;
    api.registerHIDDeviceChangedCallback(
        [&added](sdk::HIDDeviceEvent type, const std::string& plugin, const sdk::LumoraHIDDevicePtr& device) {
            if (type == sdk::HIDDeviceEvent::add && plugin == "ChromasetPlugin") {
                added.push_back(device);
            }
        });
    api.registerDevice("ChromasetPlugin", 0x2ECF, kSimulatedDialProductId, true);
    queue->runUntilIdle();
    ASSERT_EQ(added.size(), 1u);
    ASSERT_TRUE(api.sendHIDReport(added[0], {0x0A, 0xC1, 0x04, 0x00, 0x00}));
    const auto reply = api.readHIDReport(added[0], 0x0A, 5);
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply[3], 0) << "sideband already open";

    // The control interface: a query reads the mode, a set changes what the next query reads.
    const auto interfaceMode = [&api, &added] {
        EXPECT_TRUE(api.sendHIDReport(added[0], {0x0A, 0xC1, 0x03, 0x00}));
        const auto answer = api.readHIDReport(added[0], 0x0A, 5);
        return answer.size() == 5 ? answer[3] : -1;
    };
    EXPECT_NE(interfaceMode(), 3) << "not in on-screen-display control before it is asked";
    ASSERT_TRUE(api.sendHIDReport(added[0], {0x0A, 0xC0, 0x03, 0x03}));
    EXPECT_EQ(interfaceMode(), 3);
    EXPECT_EQ(interfaceMode(), 3) << "the switch stays";
    ASSERT_TRUE(api.sendHIDReport(added[0], {0x0A, 0xC0, 0x03, 0x04}));
    EXPECT_EQ(interfaceMode(), 4);
    ASSERT_TRUE(api.sendHIDReport(added[0], {0x0A, 0xC1, 0x04, 0x00, 0x00}));
    EXPECT_EQ(api.readHIDReport(added[0], 0x0A, 5)[3], 0) << "the sideband is its own switch";
}

}  // namespace
}  // namespace lumora::app
