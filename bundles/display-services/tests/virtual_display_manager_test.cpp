#include "virtual_display_manager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumora::macservice {
namespace {

class VirtualDisplayManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::SimulatedVirtualDisplays> sim_ =
        std::make_shared<platform::SimulatedVirtualDisplays>(40);
    std::vector<std::string> console_;
    VirtualDisplayManager manager_{sim_, [this](const std::string& line) { console_.push_back(line); }};
};

TEST_F(VirtualDisplayManagerTest, AtMostFiveAndEachIdOnce) {
    for (std::int64_t id = 1; id <= 5; ++id) {
        EXPECT_TRUE(manager_.addVirtualDisplay(id, 1920, 1080, 0x2ECF, 1, 2)) << id;
    }
    EXPECT_FALSE(manager_.addVirtualDisplay(6, 1920, 1080, 0x2ECF, 1, 2));
    const auto before = manager_.getDisplayIdFromId(2);
    manager_.removeVirtualDisplay(3);
    EXPECT_EQ(manager_.getDisplayIdFromId(3), -1);
    EXPECT_FALSE(manager_.addVirtualDisplay(2, 800, 600, 0, 0, 0));
    EXPECT_EQ(manager_.getDisplayIdFromId(2), before) << "the display of that id stays";
    EXPECT_TRUE(manager_.addVirtualDisplay(6, 1280, 720, 0, 0, 0));
    EXPECT_EQ(sim_->live().size(), 5u);
    manager_.removeVirtualDisplay(42);  // no such id
    EXPECT_EQ(manager_.getVirtualDisplayList().count, 5);
    EXPECT_EQ(console_.front(), "Add display:1 with displayId:40");
}

TEST_F(VirtualDisplayManagerTest, ListAndRemove) {
    EXPECT_EQ(toJson(manager_.getVirtualDisplayList()).dump(), R"({"count":0,"virtualDisplays":[]})");
    manager_.addVirtualDisplay(7, 1920, 1080, 0, 0, 0);
    manager_.addVirtualDisplay(-2, 1920, 1080, 0, 0, 0);
    const auto list = manager_.getVirtualDisplayList();
    ASSERT_EQ(list.count, 2);
    for (const auto& item : list.virtualDisplays) {
        EXPECT_EQ(item.displayId, manager_.getDisplayIdFromId(item.id));
    }
    manager_.removeVirtualDisplay(7);
    EXPECT_EQ(toJson(manager_.getVirtualDisplayList()).dump(),
              R"({"count":1,"virtualDisplays":[{"id":-2,"displayId":41}]})");
    EXPECT_EQ(sim_->live().at(0).descriptor.name, "KAVO VirtualDisplay -2");
}

TEST_F(VirtualDisplayManagerTest, EveryDisplayHasTheFixedGeometryAndColours) {
    manager_.addVirtualDisplay(2, 1920, 1080, 0x2ECF, 0x4B37, 9);
    const auto live = sim_->live().at(0);
    EXPECT_NEAR(live.descriptor.widthMillimetres, 1806.2, 0.05);
    EXPECT_NEAR(live.descriptor.heightMillimetres, 1016.0, 0.05);
    EXPECT_EQ(live.descriptor.vendorId, 0x2ECFu);
    EXPECT_EQ(live.descriptor.productId, 0x4B37u);
    EXPECT_EQ(live.descriptor.serialNumber, 9u);
    EXPECT_DOUBLE_EQ(live.descriptor.whitePoint.x, 0.3125);
    EXPECT_DOUBLE_EQ(live.descriptor.red.x, 0.6797);
    EXPECT_DOUBLE_EQ(live.descriptor.green.y, 0.6983);
    EXPECT_DOUBLE_EQ(live.descriptor.blue.y, 0.0557);
    EXPECT_FALSE(live.hiDPI);
    ASSERT_EQ(live.modes.size(), 1u);
    EXPECT_EQ(live.modes[0].width, 1920);
    EXPECT_DOUBLE_EQ(live.modes[0].refreshRate, 60.0);
}

TEST_F(VirtualDisplayManagerTest, ARefusedDisplayLeavesTheTableAlone) {
    sim_->refuseNext();
    EXPECT_FALSE(manager_.addVirtualDisplay(1, 1920, 1080, 0, 0, 0));
    EXPECT_EQ(manager_.getVirtualDisplayList().count, 0);
    EXPECT_TRUE(console_.empty());
}

TEST_F(VirtualDisplayManagerTest, TheBuilderKeepsWhatItMade) {
    std::uint32_t displayId = 0;
    auto* display = manager_.createVirtualDisplay(1920, 1080, 27, 1, 1, 2, 3, "Builder", &displayId);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->displayId(), displayId);
    const auto live = sim_->live().at(0);
    EXPECT_TRUE(live.hiDPI);
    EXPECT_EQ(live.modes.at(0).width, 960);
    EXPECT_EQ(live.modes.at(0).height, 540);
    sim_->refuseNext();
    std::uint32_t untouched = 77;
    EXPECT_EQ(manager_.createVirtualDisplay(10, 10, 27, 0, 0, 0, 0, "x", &untouched), nullptr);
    EXPECT_EQ(untouched, 77u);
}

TEST_F(VirtualDisplayManagerTest, TheBuildersDisplaysCountAgainstTheLimitAndStayApartFromTheHosts) {
    ASSERT_TRUE(manager_.addVirtualDisplay(1, 1920, 1080, 0, 0, 0));  // display id 40
    std::vector<platform::VirtualDisplay*> built;
    std::uint32_t displayId = 0;
    for (int call = 0; call < 52; ++call) {
        if (auto* display = manager_.createVirtualDisplay(800, 600, 27, 0, 0, 0, 0, "Builder", &displayId)) {
            built.push_back(display);
        }
    }
    ASSERT_EQ(built.size(), 4u);
    EXPECT_EQ(sim_->live().size(), 5u);
    std::uint32_t untouched = 77;
    EXPECT_EQ(manager_.createVirtualDisplay(800, 600, 27, 0, 0, 0, 0, "Builder", &untouched), nullptr);
    EXPECT_EQ(untouched, 77u);
    EXPECT_FALSE(manager_.addVirtualDisplay(2, 1920, 1080, 0, 0, 0)) << "the builder's count too";
    // The host's ids reach only the host's displays: the builder's display 41 is neither listed nor
    // removed under that id, and its handle stays good.
    EXPECT_EQ(toJson(manager_.getVirtualDisplayList()).dump(),
              R"({"count":1,"virtualDisplays":[{"id":1,"displayId":40}]})");
    EXPECT_EQ(manager_.getDisplayIdFromId(41), -1);
    manager_.removeVirtualDisplay(41);
    EXPECT_EQ(sim_->live().size(), 5u);
    EXPECT_EQ(built.front()->displayId(), 41u);
    manager_.removeVirtualDisplay(1);
    EXPECT_EQ(sim_->live().size(), 4u);
    EXPECT_TRUE(manager_.addVirtualDisplay(2, 1920, 1080, 0, 0, 0));
}

TEST_F(VirtualDisplayManagerTest, TheHostsIdsAreItsOwnBesideTheBuildersDisplayIds) {
    std::uint32_t displayId = 0;
    auto* builtDisplay = manager_.createVirtualDisplay(800, 600, 27, 0, 0, 0, 0, "Builder", &displayId);
    ASSERT_NE(builtDisplay, nullptr);
    ASSERT_EQ(displayId, 40u);
    // The host's display 40 is a display of its own, though the builder's has that display id.
    ASSERT_TRUE(manager_.addVirtualDisplay(40, 1920, 1080, 0, 0, 0));
    EXPECT_EQ(manager_.getDisplayIdFromId(40), 41);
    manager_.removeVirtualDisplay(40);
    ASSERT_EQ(sim_->live().size(), 1u);
    EXPECT_EQ(sim_->live().at(0).descriptor.name, "Builder");
    EXPECT_EQ(builtDisplay->displayId(), 40u);
    // A built display whose display id equals a live host id is kept all the same.
    ASSERT_TRUE(manager_.addVirtualDisplay(43, 1920, 1080, 0, 0, 0));  // display id 42
    EXPECT_NE(manager_.createVirtualDisplay(800, 600, 27, 0, 0, 0, 0, "Builder", &displayId), nullptr);
    EXPECT_EQ(displayId, 43u);
    EXPECT_EQ(manager_.getDisplayIdFromId(43), 42);
}

}  // namespace
}  // namespace lumora::macservice
