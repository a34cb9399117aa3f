#pragma once

#include <chrono>
#include <memory>

#include "lumora/platform/run_loop_queue.h"

namespace lumora::testing {

// Runs the queue until something quits it; false when the guard quit it instead, so that a stuck wait
// fails rather than hangs the suite. The guard is disarmed as the run ends: a run loop keeps its delayed
// tasks across runs, and an earlier run's guard must not cut a later run short.
inline bool runGuarded(platform::RunLoopQueue& queue, std::chrono::milliseconds guard) {
    enum class Guard { armed, fired, disarmed };
    auto state = std::make_shared<Guard>(Guard::armed);
    queue.postAfter(guard, [state, &queue] {
        if (*state == Guard::armed) {
            *state = Guard::fired;
            queue.quit();
        }
    });
    queue.run();
    const bool timedOut = *state == Guard::fired;
    *state = Guard::disarmed;
    return !timedOut;
}

}  // namespace lumora::testing
