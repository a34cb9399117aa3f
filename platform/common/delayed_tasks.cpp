/*
 * Keeps tasks in a heap ordered by due time, with the next one at the front. The container takes
 * no lock of its own.
 */
#include "lumora/platform/delayed_tasks.h"

#include <algorithm>

namespace lumora::platform {
namespace {

// The standard heap puts the greatest element first, so comparing by "later" brings the earliest
// to the front. Equal due times fall back to the sequence number, so those tasks leave in the
// order they were added.
template <typename Entry>
bool later(const Entry& a, const Entry& b) {
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
}

}  // namespace

void DelayedTasks::add(TimePoint due, Task task) {
    entries_.push_back(Entry{due, sequence_++, std::move(task)});
    std::push_heap(entries_.begin(), entries_.end(), later<Entry>);
}

// Hands out one task per call, so several due tasks take several calls. A task due exactly at now
// counts as due.
std::optional<Task> DelayedTasks::takeDue(TimePoint now) {
    if (entries_.empty() || entries_.front().due > now) {
        return std::nullopt;
    }
    // Moves the front entry to the back and restores the heap over the rest, so the task can be
    // moved out and popped.
    std::pop_heap(entries_.begin(), entries_.end(), later<Entry>);
    Task task = std::move(entries_.back().task);
    entries_.pop_back();
    return task;
}

std::optional<DelayedTasks::TimePoint> DelayedTasks::nextDue() const {
    if (entries_.empty()) {
        return std::nullopt;
    }
    return entries_.front().due;
}

}  // namespace lumora::platform
