/*
 * Checks how DisplayManager lists screens, names them and binds them to their monitor channels,
 * and how SiliconDDCfunc uses the result. Screens are put into a simulated registry, then
 * prepareAllMonitors or refreshDisplayList reads them, so a screen has to be added before the call
 * that should see it. The bound channels come back as services, which SiliconDDCfunc takes as
 * handles for its reads and writes. Log messages are checked too, because they are part of the
 * expected behaviour.
 */
#include "lumora/monitor/display_manager.h"

#include <gtest/gtest.h>

#include "lumora/monitor/silicon_ddc_func.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/system_log.h"
#include "monitor_fixtures.h"

using namespace lumora::sdk;
using namespace lumora::sdk::testing;
using lumora::platform::ManualClock;
using lumora::platform::MemorySystemLog;
using lumora::platform::SimulatedDisplayRegistry;
using lumora::platform::SimulatedScreen;

namespace {

// The manager is constructed from the registry and the log, so both must be declared before it;
// members are initialised in that order and destroyed in reverse.
struct ManagerFixture {
    std::shared_ptr<SimulatedDisplayRegistry> registry = std::make_shared<SimulatedDisplayRegistry>();
    MemorySystemLog log;
    DisplayManager manager{registry, log};
};

}  // namespace

TEST(DisplayManager, NumbersDuplicateNamesInListOrder) {
    ManagerFixture f;
    f.registry->addScreen(screenWith(2, makeMonitor(monitorFacts("KVO Q27", "A1"))));
    f.registry->addScreen(screenWith(3, makeMonitor(monitorFacts("KVO U32", "B1"))));
    f.registry->addScreen(screenWith(4, makeMonitor(monitorFacts("KVO Q27", "A2"))));
    const auto lists = f.manager.prepareAllMonitors();
    // Displays 2 and 4 share a name and get (1) and (2) by their place in the list. The name that
    // occurs once stays without a number.
    ASSERT_EQ(lists.displays.size(), 3u);
    EXPECT_EQ(lists.displays[0]->name, "KVO Q27 (1)");
    EXPECT_EQ(lists.displays[1]->name, "KVO U32");
    EXPECT_EQ(lists.displays[2]->name, "KVO Q27 (2)");
}

TEST(DisplayManager, BindsEveryDisplayToItsOwnChannel) {
    ManagerFixture f;
    auto first = makeMonitor(monitorFacts("KVO Q27", "A1"));
    auto second = makeMonitor(monitorFacts("KVO Q27", "A2"));
    // The ids run 7, 5, 1 and both monitors have the same product name, so a binding that went by
    // sorted ids or by name alone could swap the two channels.
    f.registry->addScreen(screenWith(7, first));
    f.registry->addScreen(screenWith(5, second));
    SimulatedScreen panel;
    panel.displayId = 1;
    panel.builtIn = true;
    panel.edid = lumora::platform::makeEdid(monitorFacts("Panel", ""));
    f.registry->addScreen(panel);

    const auto lists = f.manager.prepareAllMonitors();
    ASSERT_EQ(lists.displays.size(), 3u);
    EXPECT_EQ(lists.displays[0]->arm64avService, first);
    EXPECT_TRUE(lists.displays[0]->arm64ddc);
    EXPECT_EQ(lists.displays[1]->arm64avService, second);
    EXPECT_FALSE(lists.displays[2]->arm64avService);  // the built-in panel offers no channel
    // The list of services is shorter than the list of displays, so an index into one is not valid
    // for the other.
    EXPECT_EQ(lists.services.size(), 2u);
    EXPECT_TRUE(f.log.contains("arm64 AVService update requested"));
    EXPECT_TRUE(f.log.contains("Display service match successful for display 7"));
    EXPECT_TRUE(f.log.contains("AVService update done"));
    EXPECT_TRUE(f.log.contains("Display found - ID: 7, Name: KVO Q27 (Vendor: 11983, Model: 9985)"));
}

TEST(DisplayManager, AnEmulatorPlugIsBoundButNotMarkedUsable) {
    ManagerFixture f;
    f.registry->addScreen(screenWith(3, makeMonitor(monitorFacts("28E850", "X", "AOC"))));
    const auto lists = f.manager.prepareAllMonitors();
    ASSERT_EQ(lists.displays.size(), 1u);
    // The channel is still attached to the plug, so a set arm64avService doesn't mean that DDC can
    // be used; arm64ddc has to be checked as well.
    EXPECT_TRUE(lists.displays[0]->arm64avService);
    EXPECT_FALSE(lists.displays[0]->arm64ddc);
    EXPECT_TRUE(f.log.contains("Display 3 is flagged as dummy by SiliconDDC."));
}

TEST(DisplayManager, NamesMirrorsAndUnknownDisplays) {
    ManagerFixture f;
    auto a = screenWith(2, makeMonitor(monitorFacts("A", "1")));
    // Screen 2 names its mirror source before that screen is registered. This works because the
    // names are built in refreshDisplayList, after both have been added.
    a.mirrorOf = 3;
    f.registry->addScreen(a);
    f.registry->addScreen(screenWith(3, makeMonitor(monitorFacts("B", "2"))));
    f.registry->addScreen(screenWith(4, nullptr));  // no EDID, no information dictionary
    f.manager.refreshDisplayList();
    EXPECT_EQ(f.manager.displayName(2), "A | B");
    EXPECT_EQ(f.manager.displayName(3), "B");
    EXPECT_EQ(f.manager.displayName(4), "Unknown");
    // The identifier joins the name without its spaces, vendor 11983, model 9985 and, after the @,
    // the display id 2.
    EXPECT_EQ(f.manager.displays()[0]->prefsId, "(A|B119839985@2)");
    EXPECT_TRUE(f.log.contains("Display init with prefsIdentifier (A|B119839985@2)"));
}

TEST(DisplayManager, ListsAtMostSixteenDisplays) {
    ManagerFixture f;
    // Two screens more than the limit of 16 are offered; the surplus is dropped without an error.
    for (std::uint32_t id = 1; id <= 18; ++id) {
        f.registry->addScreen(screenWith(id, nullptr));
    }
    f.manager.refreshDisplayList();
    EXPECT_EQ(f.manager.displays().size(), DisplayManager::kMaxDisplays);
}

TEST(DisplayManager, ServiceByLocationIsTheDisplaysOwnOnly) {
    ManagerFixture f;
    auto monitor = makeMonitor(monitorFacts("KVO Q27", "A1"));
    f.registry->addScreen(screenWith(2, monitor));
    f.registry->addScreen(screenWith(3, nullptr));  // a display without a channel of its own
    // No list has been prepared at this point, so the lookup by id has to work without an earlier
    // prepareAllMonitors call.
    EXPECT_EQ(f.manager.serviceAtDisplayLocation(2), monitor);
    EXPECT_FALSE(f.manager.serviceAtDisplayLocation(3));  // never the neighbour's channel
    EXPECT_FALSE(f.manager.serviceAtDisplayLocation(99));
}

TEST(SiliconDDCfunc, ForwardsToTheTransportOfABoundDisplay) {
    ManagerFixture f;
    ManualClock clock;
    auto monitor = makeMonitor(monitorFacts("KVO Q27", "A1"), "(prot(monitor))");
    f.registry->addScreen(screenWith(2, monitor));
    SiliconDDCfunc ddc(f.manager, clock, f.log);
    // This call also fills allDisplays. The services it returns are the handles passed to the
    // calls below.
    const auto services = ddc.GetAllMonitorService();
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(ddc.allDisplays.size(), 1u);
    EXPECT_TRUE(f.log.contains("Found 1 monitor(s)"));

    EXPECT_EQ(ddc.GetModelNameAndSerialNumber(services[0]),
              std::make_pair(std::string("KVO Q27"), std::string("A1")));
    EXPECT_TRUE(f.log.contains("Model Name: KVO Q27"));
    EXPECT_TRUE(f.log.contains("Serial Number: A1"));
    EXPECT_EQ(ddc.GetCapabilities(services[0]), "(prot(monitor))");
    EXPECT_EQ(ddc.GetEDID(services[0]).size(), 128u);
    // The value written is read back through the same channel, which checks both directions at
    // once.
    EXPECT_TRUE(ddc.SetVCPFeature(services[0], 0x10, 70));
    std::uint16_t current = 0;
    std::uint16_t max = 0;
    EXPECT_TRUE(ddc.GetVCPFeature(services[0], 0x10, current, max));
    EXPECT_EQ(current, 70);
    EXPECT_EQ(max, 100);

    // Outside the preconditions nothing reaches the monitor.
    const auto writes = monitor->statistics().writes;
    // 65536 doesn't fit the 16-bit value and 256 doesn't fit the 8-bit code; narrowed, both would
    // turn into 0 and be sent as a different request. The unchanged write counter shows that the
    // refusal comes before any transfer.
    EXPECT_FALSE(ddc.SetVCPFeature(services[0], 0x10, 65536));
    EXPECT_FALSE(ddc.SetVCPFeature(services[0], 256, 1));
    EXPECT_FALSE(ddc.GetVCPFeature(services[0], -1, current, max));
    EXPECT_EQ(monitor->statistics().writes, writes);
    EXPECT_TRUE(ddc.GetEDID(nullptr).empty());
}
