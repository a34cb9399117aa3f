/*
 * Checks how a mouse event monitor ties its installed system monitors to the clients registered
 * with it, using a simulated pointer source and a manual queue. The first client installs three
 * monitors and the departure of the last one removes them. Injected events wait in the queue and
 * reach the callback only when the queue is run. Further tests cover partly refused installation,
 * destruction with events still pending, and moving to a pointer source that is set later.
 */
#include "lumora/contract/mouse_event_monitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumora/platform/desktop_capabilities.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_pointer_event_source.h"

using namespace lumora::sdk;
using lumora::platform::ManualQueue;
using lumora::platform::PointerEvent;
using lumora::platform::PointerEventType;
using lumora::platform::SimulatedPointerEventSource;
using ::testing::ElementsAre;

namespace {

class MouseEventMonitorTest : public ::testing::Test {
protected:
    // Only queues the event; unlike a helper that also drains the queue, this leaves the test to
    // choose when delivery happens, for instance after the monitor is gone.
    void inject(PointerEventType type, double x = 0, double y = 0, bool ownWindow = false) {
        source->inject(PointerEvent{type, x, y, {}, ownWindow});
    }

    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<SimulatedPointerEventSource> source =
        std::make_shared<SimulatedPointerEventSource>(queue);
};

TEST_F(MouseEventMonitorTest, ClientsStartAndStopTheMonitors) {
    struct Step {
        bool registering;
        std::string name;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int installed;
        int adds;
        int removes;
    };
    // Clients form a set, not a count: a name registered twice leaves with one unregister, and an
    // unknown name changes nothing. Monitors come and go three at a time, so leaving and coming
    // back gives 3 + 3 = 6 adds and 3 removes.
    const std::vector<Case> cases = {
        {"one client", {{true, "Tessaly"}}, 3, 3, 0},
        {"twice registered, once unregistered",
         {{true, "Tessaly"}, {true, "Tessaly"}, {false, "Tessaly"}},
         0,
         3,
         3},
        {"a stranger leaves", {{true, "Tessaly"}, {true, "Pellora"}, {false, "Nobody"}}, 3, 3, 0},
        {"the last one leaves",
         {{true, "Tessaly"}, {true, "Pellora"}, {false, "Tessaly"}, {false, "Pellora"}},
         0,
         3,
         3},
        {"unregistering while empty", {{false, "Tessaly"}, {false, "Tessaly"}}, 0, 0, 0},
        {"back again", {{true, "Tessaly"}, {false, "Tessaly"}, {true, "Pellora"}}, 3, 6, 3},
    };
    for (const auto& c : cases) {
        // A new source for each case lets its add and remove counters start from zero.
        auto caseSource = std::make_shared<SimulatedPointerEventSource>(queue);
        MouseEventMonitor monitor(caseSource);
        for (const auto& step : c.steps) {
            step.registering ? monitor.registerClient(step.name) : monitor.unregisterClient(step.name);
        }
        EXPECT_EQ(monitor.installedMonitorCount(), c.installed) << c.name;
        // The source's own count is compared too, so the monitor's bookkeeping cannot drift from
        // what is really installed.
        EXPECT_EQ(static_cast<int>(caseSource->monitorCount()), c.installed) << c.name;
        EXPECT_EQ(caseSource->addCount(), c.adds) << c.name;
        EXPECT_EQ(caseSource->removeCount(), c.removes) << c.name;
    }
}

TEST_F(MouseEventMonitorTest, WritingTheClientSetInstallsNothing) {
    MouseEventMonitor monitor(source);
    // Writing the set only stores the names; installing is left to registerClient or
    // startMonitoring.
    monitor.setActiveClients({"Tessaly"});
    EXPECT_EQ(source->monitorCount(), 0u);
    EXPECT_THAT(monitor.activeClients(), ElementsAre("Tessaly"));
}

TEST_F(MouseEventMonitorTest, MonitorsTheSystemRefusedAreInstalledAtTheNextStart) {
    // One short of the three monitors needed, so registering succeeds only in part.
    source->setMonitorLimit(2);
    MouseEventMonitor monitor(source);
    monitor.registerClient("Tessaly");
    EXPECT_EQ(monitor.installedMonitorCount(), 2);
    source->setMonitorLimit(3);
    monitor.startMonitoring();
    EXPECT_EQ(monitor.installedMonitorCount(), 3);
    // Two adds at first and one at the retry. Installing all three again would have made it five.
    EXPECT_EQ(source->addCount(), 3) << "installed monitors are left alone";
}

TEST_F(MouseEventMonitorTest, ADragArrivesAsPressDragsAndRelease) {
    MouseEventMonitor monitor(source);
    std::vector<std::pair<MouseEventType, double>> seen;
    monitor.setOnMouseEventTriggered([&](MouseEventType type, const MouseEvent& event) {
        EXPECT_EQ(type, event.type);
        seen.emplace_back(type, event.x);
    });
    // The callback is set before the client registers, and all events are queued before the queue
    // runs, so the order seen is the order of injection.
    monitor.registerClient("Tessaly");
    inject(PointerEventType::leftMouseDown, 10, 5);
    inject(PointerEventType::leftMouseDragged, 11, 5);
    inject(PointerEventType::leftMouseDragged, 12, 5);
    inject(PointerEventType::leftMouseDown, 50, 50, true);  // this application's own window
    inject(PointerEventType::leftMouseUp, 12, 5);
    queue->runUntilIdle();
    // The press at x = 50 on the application's own window is missing, and the drag around it
    // continues undisturbed.
    EXPECT_THAT(seen, ElementsAre(std::pair{MouseEventType::leftMouseDown, 10.0},
                                  std::pair{MouseEventType::leftMouseDragged, 11.0},
                                  std::pair{MouseEventType::leftMouseDragged, 12.0},
                                  std::pair{MouseEventType::leftMouseUp, 12.0}));
}

TEST_F(MouseEventMonitorTest, EventsWithoutCallbackOrAfterDestructionAreDropped) {
    int calls = 0;
    {
        MouseEventMonitor monitor(source);
        monitor.registerClient("Tessaly");
        inject(PointerEventType::leftMouseDown);
        queue->runUntilIdle();  // no callback: observed and dropped
        monitor.setOnMouseEventTriggered([&](MouseEventType, const MouseEvent&) { ++calls; });
        // Still waiting in the queue when the block ends and the monitor is destroyed, although a
        // callback is set by now.
        inject(PointerEventType::leftMouseUp);
    }
    EXPECT_EQ(source->monitorCount(), 0u);
    // Delivers the pending release after destruction; it must neither reach the callback nor touch
    // the destroyed monitor.
    queue->runUntilIdle();
    EXPECT_EQ(calls, 0);
}

// The system's pointer source built again later (GNOME Shell's, once our extension is enabled): the
// monitor over the system's source moves its monitors to it when the capabilities change.
TEST_F(MouseEventMonitorTest, TheSystemsMonitorFollowsASourceInstalledLater) {
    // Set before the monitor is created, because a monitor built without a source uses the
    // system's.
    lumora::platform::setSystemPointerEventSource(source);
    MouseEventMonitor monitor;
    std::vector<MouseEventType> seen;
    monitor.setOnMouseEventTriggered([&](MouseEventType type, const MouseEvent&) { seen.push_back(type); });
    monitor.registerClient("Tessaly");
    EXPECT_EQ(source->monitorCount(), 3u);
    auto later = std::make_shared<SimulatedPointerEventSource>(queue);
    lumora::platform::setSystemPointerEventSource(later);
    // Writes the current capabilities back unchanged; this announcement, made after the new source
    // is in place, is what moves the monitors over.
    lumora::platform::setDesktopCapabilities(lumora::platform::desktopCapabilities());
    EXPECT_EQ(source->monitorCount(), 0u);
    EXPECT_EQ(later->monitorCount(), 3u);
    later->inject(PointerEvent{PointerEventType::leftMouseDown, 1, 1, {}, false});
    queue->runUntilIdle();
    EXPECT_THAT(seen, ElementsAre(MouseEventType::leftMouseDown));
    monitor.unregisterClient("Tessaly");
    // Unregistering has to remove the monitors from the source they were moved to, not from the
    // first one.
    EXPECT_EQ(later->monitorCount(), 0u);
    // The system source is shared by the whole process, so it is cleared to keep this simulated
    // one out of later tests.
    lumora::platform::setSystemPointerEventSource(nullptr);
}

}  // namespace
