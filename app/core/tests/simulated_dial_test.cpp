// The dial of the simulated mode: found by the SDK's HID manager as the maker's accessory, and its
// sideband query answered as open.
#include "lumora/app/simulated_dial.h"

#include <gtest/gtest.h>

#include "lumora/contract/hid_manager.h"
#include "lumora/platform/sim/manual_queue.h"

namespace lumora::app {
namespace {

TEST(SimulatedDial, IsFoundAsTheAccessoryAndAnswersTheSidebandQuery) {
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
}

}  // namespace
}  // namespace lumora::app
