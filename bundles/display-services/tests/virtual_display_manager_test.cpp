/*
 * Checks the table of virtual displays against a simulated service that numbers the displays it
 * makes from 40 on and can be told to refuse the next one. The fixture tests drive one manager by
 * hand and compare its answers, its console lines and the simulation's live displays. The last
 * test replays tables of host calls, each against a fresh manager, and after each call compares
 * the manager's list with what the simulation holds. Expected ids depend on call order, since each
 * display made uses up a number, even one the manager then drops.
 */
#include "virtual_display_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace lumora::macservice {
namespace {

class VirtualDisplayManagerTest : public ::testing::Test {
protected:
    // Shared with the manager, so a test can look at the live displays, or order a refusal, behind
    // the manager's back.
    std::shared_ptr<platform::SimulatedVirtualDisplays> sim_ =
        std::make_shared<platform::SimulatedVirtualDisplays>(40);
    std::vector<std::string> console_;
    // Declared last because its callback writes to console_: members are destroyed in reverse
    // order, so the manager goes while console_ still exists.
    VirtualDisplayManager manager_{sim_, [this](const std::string& line) { console_.push_back(line); }};
};

TEST_F(VirtualDisplayManagerTest, AtMostFiveAndEachIdOnce) {
    for (std::int64_t id = 1; id <= 5; ++id) {
        EXPECT_TRUE(manager_.addVirtualDisplay(id, 1920, 1080, 0x2ECF, 1, 2)) << id;
    }
    EXPECT_FALSE(manager_.addVirtualDisplay(6, 1920, 1080, 0x2ECF, 1, 2));
    // Ids 1 to 5 got displays 40 to 44, so this is 41. It is kept to show that the refused second
    // add of id 2 does not replace the display.
    const auto before = manager_.getDisplayIdFromId(2);
    manager_.removeVirtualDisplay(3);
    EXPECT_EQ(manager_.getDisplayIdFromId(3), -1);
    // Id 3 has just gone, so four displays remain and the limit cannot be the cause: only the
    // duplicate id makes this add fail.
    EXPECT_FALSE(manager_.addVirtualDisplay(2, 800, 600, 0, 0, 0));
    EXPECT_EQ(manager_.getDisplayIdFromId(2), before) << "the display of that id stays";
    EXPECT_TRUE(manager_.addVirtualDisplay(6, 1280, 720, 0, 0, 0));
    EXPECT_EQ(sim_->live().size(), 5u);
    // 42 was the display id of host id 3. Displays added by the host are keyed by host id, so the
    // number matches nothing and five remain.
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
    // The manager's map is sorted by id, so -2 (display 41) comes before 7 (display 40) although
    // it was added later. The loop pairs each item by its own id and does not rely on that order.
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
    // 1920 pixels * 25.4 / 27 pixels per inch = 1806.22 mm, and 1080 * 25.4 / 27 = 1016 mm.
    EXPECT_NEAR(live.descriptor.widthMillimetres, 1806.2, 0.05);
    EXPECT_NEAR(live.descriptor.heightMillimetres, 1016.0, 0.05);
    EXPECT_EQ(live.descriptor.vendorId, 0x2ECFu);
    EXPECT_EQ(live.descriptor.productId, 0x4B37u);
    EXPECT_EQ(live.descriptor.serialNumber, 9u);
    EXPECT_DOUBLE_EQ(live.descriptor.whitePoint.x, 0.3125);
    EXPECT_DOUBLE_EQ(live.descriptor.red.x, 0.6797);
    EXPECT_DOUBLE_EQ(live.descriptor.green.y, 0.6983);
    EXPECT_DOUBLE_EQ(live.descriptor.blue.y, 0.0557);
    // addVirtualDisplay passes 0 for hiDPI, so the one mode keeps the full pixel size.
    EXPECT_FALSE(live.hiDPI);
    ASSERT_EQ(live.modes.size(), 1u);
    EXPECT_EQ(live.modes[0].width, 1920);
    EXPECT_DOUBLE_EQ(live.modes[0].refreshRate, 60.0);
}

TEST_F(VirtualDisplayManagerTest, ARefusedDisplayLeavesTheTableAlone) {
    sim_->refuseNext();
    EXPECT_FALSE(manager_.addVirtualDisplay(1, 1920, 1080, 0, 0, 0));
    EXPECT_EQ(manager_.getVirtualDisplayList().count, 0);
    // The "Add display" line is written only after the display is in the table, so a refusal must
    // not leave one.
    EXPECT_TRUE(console_.empty());
}

TEST_F(VirtualDisplayManagerTest, TheBuilderKeepsWhatItMade) {
    std::uint32_t displayId = 0;
    // The pointer is borrowed: the manager keeps the display, which is why the simulation still
    // has it live afterwards.
    auto* display = manager_.createVirtualDisplay(1920, 1080, 27, 1, 1, 2, 3, "Builder", &displayId);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->displayId(), displayId);
    const auto live = sim_->live().at(0);
    EXPECT_TRUE(live.hiDPI);
    // With hiDPI on, the mode is half the pixel size each way: 1920 x 1080 becomes 960 x 540.
    EXPECT_EQ(live.modes.at(0).width, 960);
    EXPECT_EQ(live.modes.at(0).height, 540);
    sim_->refuseNext();
    // A marker value: the out parameter is written only on success, so 77 must survive the refused
    // call.
    std::uint32_t untouched = 77;
    EXPECT_EQ(manager_.createVirtualDisplay(10, 10, 27, 0, 0, 0, 0, "x", &untouched), nullptr);
    EXPECT_EQ(untouched, 77u);
}

// One call of the host: the C builder, an add under the host's id (its result as the C entry gives it),
// a list, or a remove by id.
struct Call {
    // Build enters a display under its own display id, Add under the host's id. Both go into one
    // table, so Remove reaches either kind.
    enum class Kind { Build, Add, List, Remove } kind;
    std::int64_t id = 0;        // Add, Remove
    std::int64_t expected = 0;  // Build, Add: the display id or -1; List: the count; Remove: displays left
};

struct HostSequence {
    const char* name;
    std::vector<Call> calls;
};

using K = Call::Kind;

// The simulation numbers displays from 40 on, one number per display it makes.
const HostSequence kHostSequences[] = {
    {"five builds, then the host and a sixth build wait until one goes",
     {{K::Build, 0, 40},
      {K::Build, 0, 41},
      {K::Build, 0, 42},
      {K::Build, 0, 43},
      {K::Build, 0, 44},
      {K::Add, 1, -1},
      {K::Build, 0, -1},
      {K::List, 0, 5},
      {K::Remove, 42, 4},
      {K::Add, 1, 45},
      {K::Build, 0, -1},
      {K::Remove, 1, 4},
      {K::Build, 0, 46},
      {K::List, 0, 5}}},
    {"the host first, then the builder fills the table",
     {{K::Add, 1, 40},
      {K::Build, 0, 41},
      {K::Build, 0, 42},
      {K::Build, 0, 43},
      {K::Build, 0, 44},
      {K::Build, 0, -1},
      {K::List, 0, 5},
      {K::Remove, 41, 4},
      {K::Build, 0, 45},
      {K::Remove, 1, 4},
      {K::Add, 1, 46}}},
    {"everything removed, five more can be made",
     {{K::Build, 0, 40},
      {K::Build, 0, 41},
      {K::Build, 0, 42},
      {K::Build, 0, 43},
      {K::Build, 0, 44},
      {K::Remove, 40, 4},
      {K::Remove, 41, 3},
      {K::Remove, 42, 2},
      {K::Remove, 43, 1},
      {K::Remove, 44, 0},
      {K::List, 0, 0},
      {K::Build, 0, 45},
      {K::Add, 2, 46},
      {K::Build, 0, 47},
      {K::Add, 3, 48},
      {K::Build, 0, 49},
      {K::Add, 4, -1}}},
    {"a removed id that is no display changes nothing",
     {{K::Build, 0, 40}, {K::Remove, 7, 1}, {K::Remove, 0, 1}, {K::List, 0, 1}}},
    // A built display whose display id is a live host id could be neither listed nor removed apart
    // from it: it is refused, and a host id that is a built display's id is in use.
    {"display ids and host ids share the table",
     {{K::Add, 41, 40},
      {K::Build, 0, -1},
      {K::Build, 0, 42},
      {K::Add, 42, -1},
      {K::List, 0, 2},
      {K::Remove, 41, 1},
      {K::Remove, 42, 0}}},
};

// Runs each sequence call by call. The traces name the sequence and the call index, so a failure
// points to one row of the table.
TEST_F(VirtualDisplayManagerTest, BuiltDisplaysAreListedAndRemovedByDisplayIdAndCountOnlyWhileTheyExist) {
    for (const auto& sequence : kHostSequences) {
        SCOPED_TRACE(sequence.name);
        // A new simulation for each sequence starts the numbering at 40 again, which the expected
        // ids rely on. A refusal for a full table comes before the service is asked and uses no
        // number: in the first sequence three calls fail that way, yet the displays made after
        // them are 45 and 46. A clash of ids is found only after creation, so in the last sequence
        // display 41 is made and dropped, and the next build gets 42.
        auto sim = std::make_shared<platform::SimulatedVirtualDisplays>(40);
        VirtualDisplayManager manager{sim, [](const std::string&) {}};
        for (std::size_t step = 0; step < sequence.calls.size(); ++step) {
            SCOPED_TRACE("call " + std::to_string(step));
            const auto& call = sequence.calls[step];
            switch (call.kind) {
                case K::Build: {
                    // No sequence makes a display numbered 77, so finding it afterwards shows that
                    // a failed build wrote nothing.
                    std::uint32_t displayId = 77;
                    auto* display =
                        manager.createVirtualDisplay(800, 600, 27, 0, 0, 0, 0, "Builder", &displayId);
                    EXPECT_EQ(display == nullptr ? -1 : std::int64_t{displayId}, call.expected);
                    if (display != nullptr) {
                        EXPECT_EQ(display->displayId(), displayId);
                        // A built display is keyed by its display id, so looking that id up gives
                        // the same number back.
                        EXPECT_EQ(manager.getDisplayIdFromId(displayId), std::int64_t{displayId});
                    } else {
                        EXPECT_EQ(displayId, 77u) << "left as it was";
                    }
                    break;
                }
                case K::Add:
                    // Turns the bool into the display id or -1. The short form matters for a
                    // refused id that is in use: looking up 42 in the last sequence would find the
                    // built display and not -1.
                    EXPECT_EQ(manager.addVirtualDisplay(call.id, 1920, 1080, 0, 0, 0)
                                  ? manager.getDisplayIdFromId(call.id)
                                  : -1,
                              call.expected);
                    break;
                case K::List:
                    EXPECT_EQ(manager.getVirtualDisplayList().count, call.expected);
                    break;
                case K::Remove:
                    manager.removeVirtualDisplay(call.id);
                    // Holds whether or not the id existed, so rows that remove an unknown id pass
                    // here too. The live count below tells the two cases apart.
                    EXPECT_EQ(manager.getDisplayIdFromId(call.id), -1);
                    EXPECT_EQ(static_cast<std::int64_t>(sim->live().size()), call.expected);
                    break;
            }
            // What the list shows is what exists: nothing kept that the host cannot reach.
            const auto list = manager.getVirtualDisplayList();
            const auto live = sim->live();
            // Equal sizes, together with one live match for each listed item, rule out a display
            // that exists but is missing from the list.
            ASSERT_EQ(static_cast<std::size_t>(list.count), live.size());
            for (const auto& item : list.virtualDisplays) {
                EXPECT_EQ(std::count_if(live.begin(), live.end(),
                                        [&](const auto& made) { return made.displayId == item.displayId; }),
                          1);
            }
        }
    }
}

}  // namespace
}  // namespace lumora::macservice
