#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// The timer list that every queue implementation keeps: tasks ordered by due time, then by the
// order they were posted. Not thread-safe; the owning queue holds its lock around every call.
class DelayedTasks {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    void add(TimePoint due, Task task);
    // Removes and returns the earliest task that is due at `now`, if any.
    std::optional<Task> takeDue(TimePoint now);
    std::optional<TimePoint> nextDue() const;
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    struct Entry {
        TimePoint due;
        std::uint64_t sequence;
        Task task;
    };

    std::vector<Entry> entries_;  // a min-heap on (due, sequence)
    std::uint64_t sequence_ = 0;
};

}  // namespace lumora::platform
