/*
 * Implements the real, counting and manual clocks, together with a process-wide tally of the waits
 * made through them. A wait is recorded with the duration asked for, not the time that really
 * passed, which lets shortened or simulated waits be measured like real ones. systemClock()
 * settles on the real or the counting clock once per process. A separate flag ends the pauses
 * between monitor exchanges.
 */
#include "lumora/platform/clock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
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
    // The first wait of a thread creates its entry here.
    auto& tally = record.byThread[std::this_thread::get_id()];
    ++tally.count;
    tally.total += duration;
}

}  // namespace

// A thread that never waited gets an empty tally, and the lookup adds no entry for it.
ClockWaitTally clockWaitsOnThread(std::thread::id thread) {
    auto& record = clockWaitRecord();
    std::lock_guard lock(record.mutex);
    const auto found = record.byThread.find(thread);
    return found == record.byThread.end() ? ClockWaitTally{} : found->second;
}

// Adds up waits that overlapped in time: two threads that each wait 40 ms side by side give a
// count of 2 and a total of 80 ms, so the total can exceed the time elapsed.
ClockWaitTally clockWaitsInProcess() {
    auto& record = clockWaitRecord();
    std::lock_guard lock(record.mutex);
    ClockWaitTally sum;
    for (const auto& [thread, tally] : record.byThread) {
        sum.count += tally.count;
        sum.total += tally.total;
    }
    return sum;
}

// Returns true if the duration ran out with no stop requested, false otherwise. The wait is
// recorded in full before it starts, even if a stop then cuts it short.
bool Clock::waitFor(std::chrono::microseconds duration, std::stop_token stop) {
    recordClockWait(duration);
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    // Ends early only through the stop token: nothing else notifies this private condition.
    wakeUp.wait_for(lock, stop, duration, [] { return false; });
    // Asks the token rather than the wait's result, so a stop that arrives just as the time runs
    // out also gives false.
    return !stop.stop_requested();
}

std::chrono::system_clock::time_point SystemClock::now() const { return std::chrono::system_clock::now(); }

std::chrono::steady_clock::time_point SystemClock::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

// Takes no stop token, so once begun it lasts the whole duration.
void SystemClock::sleepFor(std::chrono::microseconds duration) {
    recordClockWait(duration);
    std::this_thread::sleep_for(duration);
}

namespace {

// The real clock whose waits are counted in full and shortened to a millisecond at most.
class CountingClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point monotonicNow() const override {
        return std::chrono::steady_clock::now();
    }
    void sleepFor(std::chrono::microseconds duration) override {
        recordClockWait(duration);
        std::this_thread::sleep_for(shortened(duration));
    }
    bool waitFor(std::chrono::microseconds duration, std::stop_token stop) override {
        recordClockWait(duration);
        std::mutex mutex;
        std::condition_variable_any wakeUp;
        std::unique_lock lock(mutex);
        wakeUp.wait_for(lock, stop, shortened(duration), [] { return false; });
        return !stop.stop_requested();
    }

private:
    static std::chrono::microseconds shortened(std::chrono::microseconds duration) {
        // Asked for 40000 µs, the clock records 40000 but waits 1000; asked for 200 µs, it waits
        // the full 200.
        return std::min(duration, std::chrono::microseconds{1000});
    }
};

// Any non-empty value turns counting on, "0" included; unset or empty leaves it off.
bool countingClockAsked() {
    const char* asked = std::getenv("LUMORA_COUNTING_CLOCK");
    return asked != nullptr && *asked != '\0';
}

}  // namespace

bool countingClockInUse() {
    // The environment is read once, so a later change to the variable cannot switch clocks in a
    // running process.
    static const bool counting = countingClockAsked();
    return counting;
}

namespace {

std::atomic<bool>& exchangesEnded() {
    static auto* ended = new std::atomic<bool>(false);  // never destroyed: read by threads at exit
    return *ended;
}

}  // namespace

// One way: nothing here sets the flag back to false.
void endMonitorExchanges() { exchangesEnded() = true; }

bool monitorExchangesEnded() { return exchangesEnded(); }

// Returns whether the exchange may go on. The check before the sleep keeps a new pause from
// starting after the end; the one after it catches an end that came meanwhile. The sleep itself is
// not interrupted, so a caller may notice the end up to one pause late.
bool exchangePause(Clock& clock, std::chrono::microseconds duration) {
    if (exchangesEnded()) return false;
    clock.sleepFor(duration);
    return !exchangesEnded();
}

Clock& systemClock() {
    // Never destroyed, as the wait record: a monitor's thread may still wait on one while the process exits.
    static auto* real = new SystemClock;
    static auto* counting = new CountingClock;
    // The casts give both branches the common type Clock&, which two sibling classes would not
    // have by themselves.
    return countingClockInUse() ? static_cast<Clock&>(*counting) : static_cast<Clock&>(*real);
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

// Returns at once and moves both times forward instead of waiting. Sleeps of 5 ms and 3 ms leave
// sleptTotal() at 8 ms and sleepCount() at 2.
void ManualClock::sleepFor(std::chrono::microseconds duration) {
    recordClockWait(duration);
    std::lock_guard lock(mutex_);
    wall_ += duration;
    steady_ += duration;
    slept_ += duration;
    ++sleeps_;
}

// With a stop already requested, no time passes and nothing is recorded, unlike the real clock,
// which still tallies such a wait.
bool ManualClock::waitFor(std::chrono::microseconds duration, std::stop_token stop) {
    if (stop.stop_requested()) {
        return false;
    }
    sleepFor(duration);
    return true;
}

// Time passes without counting as a sleep: neither this clock's counters nor the process-wide
// tally change.
void ManualClock::advance(std::chrono::microseconds duration) {
    std::lock_guard lock(mutex_);
    wall_ += duration;
    steady_ += duration;
}

// Moves the wall time alone, forward or back, as when a system clock is set; the steady time keeps
// its value, so intervals measured with it are unaffected.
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

// Clears only this clock's counters; its two times and the process-wide tally stay.
void ManualClock::resetSleeps() {
    std::lock_guard lock(mutex_);
    slept_ = std::chrono::microseconds{0};
    sleeps_ = 0;
}

}  // namespace lumora::platform
