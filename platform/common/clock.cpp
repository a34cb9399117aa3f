#include "lumora/platform/clock.h"

#include <condition_variable>
#include <thread>
#include <unordered_map>

namespace lumora::platform {

namespace {

// One tally per thread that ever waited: the process has a few dozen threads at most.
struct ClockWaitRecord {
    std::mutex mutex;
    std::unordered_map<std::thread::id, ClockWaitTally> byThread;
};

// Never destroyed: a monitor's thread may still wait between two transfers while the process exits,
// after the static objects are gone.
ClockWaitRecord& clockWaitRecord() {
    static auto* record = new ClockWaitRecord;
    return *record;
}

void recordClockWait(std::chrono::microseconds duration) {
    auto& record = clockWaitRecord();
    std::lock_guard lock(record.mutex);
    auto& tally = record.byThread[std::this_thread::get_id()];
    ++tally.count;
    tally.total += duration;
}

}  // namespace

ClockWaitTally clockWaitsOnThread(std::thread::id thread) {
    auto& record = clockWaitRecord();
    std::lock_guard lock(record.mutex);
    const auto found = record.byThread.find(thread);
    return found == record.byThread.end() ? ClockWaitTally{} : found->second;
}

bool Clock::waitFor(std::chrono::microseconds duration, std::stop_token stop) {
    recordClockWait(duration);
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    // Ends early only through the stop token: nothing else notifies this private condition.
    wakeUp.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

std::chrono::system_clock::time_point SystemClock::now() const { return std::chrono::system_clock::now(); }

std::chrono::steady_clock::time_point SystemClock::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

void SystemClock::sleepFor(std::chrono::microseconds duration) {
    recordClockWait(duration);
    std::this_thread::sleep_for(duration);
}

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(std::chrono::system_clock::time_point start) : wall_(start) {}

std::chrono::system_clock::time_point ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

std::chrono::steady_clock::time_point ManualClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return steady_;
}

void ManualClock::sleepFor(std::chrono::microseconds duration) {
    recordClockWait(duration);
    std::lock_guard lock(mutex_);
    wall_ += duration;
    steady_ += duration;
    slept_ += duration;
    ++sleeps_;
}

bool ManualClock::waitFor(std::chrono::microseconds duration, std::stop_token stop) {
    if (stop.stop_requested()) {
        return false;
    }
    sleepFor(duration);
    return true;
}

void ManualClock::advance(std::chrono::microseconds duration) {
    std::lock_guard lock(mutex_);
    wall_ += duration;
    steady_ += duration;
}

void ManualClock::setNow(std::chrono::system_clock::time_point time) {
    std::lock_guard lock(mutex_);
    wall_ = time;
}

std::chrono::microseconds ManualClock::sleptTotal() const {
    std::lock_guard lock(mutex_);
    return slept_;
}

std::int64_t ManualClock::sleepCount() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

void ManualClock::resetSleeps() {
    std::lock_guard lock(mutex_);
    slept_ = std::chrono::microseconds{0};
    sleeps_ = 0;
}

}  // namespace lumora::platform
