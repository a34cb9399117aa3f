/*
 * Checks how the simulated key and pointer sources filter events by mask and what happens to
 * events that are still queued when listening ends. Events are injected first and reach the
 * callbacks when the ManualQueue is run, which lets a test stop or remove a listener in between.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_key_event_source.h"
#include "lumora/platform/sim/simulated_pointer_event_source.h"

using namespace lumora::platform;
using ::testing::ElementsAre;

namespace {

TEST(SimulatedKeyEventSource, DeliversTheMaskedTypesAndTheNotices) {
    auto queue = std::make_shared<ManualQueue>();
    SimulatedKeyEventSource source(queue);
    std::vector<KeyEventType> seen;
    source.inject({KeyEventType::keyDown, 40, 0});  // not started: dropped
    ASSERT_TRUE(source.start(keyEventMaskBit(KeyEventType::keyDown) | keyEventMaskBit(KeyEventType::keyUp),
                             [&](const KeyEvent& e) { seen.push_back(e.type); }));
    // Each type owns the bit at its own number: 0xC00 is bits 10 and 11.
    EXPECT_EQ(keyEventMaskBit(KeyEventType::keyDown) | keyEventMaskBit(KeyEventType::keyUp), 0xC00u);
    // flagsChanged is outside the mask and is filtered out, while tapDisabledByTimeout arrives
    // although the mask does not ask for it.
    for (auto type : {KeyEventType::keyDown, KeyEventType::flagsChanged, KeyEventType::keyUp,
                      KeyEventType::tapDisabledByTimeout}) {
        source.inject({type, 40, 0});
    }
    queue->runUntilIdle();
    EXPECT_THAT(seen,
                ElementsAre(KeyEventType::keyDown, KeyEventType::keyUp, KeyEventType::tapDisabledByTimeout));

    // Injected while running but stopped before the queue runs, so the count stays at the three
    // events seen above.
    source.inject({KeyEventType::keyDown, 40, 0});
    source.stop();
    queue->runUntilIdle();
    EXPECT_EQ(seen.size(), 3u) << "an event pending at stop is dropped";

    source.setRefused(true);
    EXPECT_FALSE(source.start(~0ull, [](const KeyEvent&) {}));
    EXPECT_FALSE(source.isRunning());
}

TEST(SimulatedPointerEventSource, HandsEventsToTheMonitorsOfTheirType) {
    auto queue = std::make_shared<ManualQueue>();
    SimulatedPointerEventSource source(queue);
    std::vector<std::string> seen;
    const auto down = source.addGlobalMonitor(pointerEventMaskBit(PointerEventType::leftMouseDown),
                                              [&](const PointerEvent&) { seen.push_back("down"); });
    const auto any = source.addGlobalMonitor(pointerEventMaskBit(PointerEventType::leftMouseDown) |
                                                 pointerEventMaskBit(PointerEventType::leftMouseUp),
                                             [&](const PointerEvent&) { seen.push_back("any"); });
    ASSERT_TRUE(down && any);
    EXPECT_EQ(pointerEventMaskBit(PointerEventType::leftMouseDragged), 64u);
    // The press matches both monitors, the release only the second, and the drag neither, since
    // its bit 64 (1 shifted by 6) is in no mask.
    source.inject({PointerEventType::leftMouseDown, 0, 0, {}, false});
    source.inject({PointerEventType::leftMouseUp, 0, 0, {}, false});
    source.inject({PointerEventType::leftMouseDragged, 0, 0, {}, false});
    source.inject({PointerEventType::leftMouseUp, 0, 0, {}, true});
    source.removeMonitor(*any);  // its pending events go with it
    queue->runUntilIdle();
    EXPECT_THAT(seen, ElementsAre("down"));

    // The first monitor is still registered and fills the limit of one, so the next is refused
    // even with every mask bit set.
    source.setMonitorLimit(1);
    EXPECT_FALSE(source.addGlobalMonitor(~0ull, [](const PointerEvent&) {}));
}

}  // namespace
