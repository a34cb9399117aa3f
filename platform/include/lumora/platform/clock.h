#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

namespace lumora::platform {

// Wall time, monotonic time and sleeping, injected so that tests move time instead of waiting.
class Clock {
public:
    virtual ~Clock() = default;

    virtual std::chrono::system_clock::time_point now() const = 0;
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
    virtual void sleepFor(std::chrono::microseconds duration) = 0;
    // Waits for the duration unless `stop` is requested first, which ends the wait at once; false
    // when it ended early. The base blocks the calling thread in real time.
    virtual bool waitFor(std::chrono::microseconds duration, std::stop_token stop);
};

// The real clock of the machine; sleeping blocks the calling thread.
class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;
    void sleepFor(std::chrono::microseconds duration) override;
};

// The waits of another clock, ended at once, and every later one skipped, after stop(): work that
// waits on a monitor need not hold up its owner's end. Thread-safe.
class StoppableClock final : public Clock {
public:
    explicit StoppableClock(Clock& inner) : inner_(inner) {}
    std::chrono::system_clock::time_point now() const override { return inner_.now(); }
    std::chrono::steady_clock::time_point monotonicNow() const override { return inner_.monotonicNow(); }
    void sleepFor(std::chrono::microseconds duration) override { inner_.waitFor(duration, stop_.get_token()); }
    void stop() { stop_.request_stop(); }
    bool stopped() const { return stop_.stop_requested(); }

private:
    Clock& inner_;
    std::stop_source stop_;
};

// The process's real clock, shared by code that is not handed one. With LUMORA_COUNTING_CLOCK set in
// the environment (tests of whole programs) it is the counting clock instead: every wait is counted as
// usual but lasts a millisecond at most, so a test counts a program's protocol waits without sleeping
// through them, while loops that wait keep a pace.
Clock& systemClock();
// Whether systemClock() is the counting clock.
bool countingClockInUse();

// The program's quit, for its monitor exchanges: from endMonitorExchanges() on, every exchange gives up
// at its next protocol pause instead of going on, so work still reading a monitor that answers slowly
// (thirty tries of a silent one) does not hold up the process's end. Thread-safe.
void endMonitorExchanges();
bool monitorExchangesEnded();
// A pause of a monitor exchange on `clock`: false, without waiting or after it, once the exchanges are
// ended, when the exchange is to be abandoned there.
bool exchangePause(Clock& clock, std::chrono::microseconds duration);

// What the clocks of the process waited, by the thread each wait ran on: every sleepFor() and
// waitFor() of a SystemClock or a ManualClock adds to the tally of its calling thread when it begins.
// A check reads it to show that a thread that must never block (the UI thread) did not wait.
struct ClockWaitTally {
    std::int64_t count = 0;
    std::chrono::microseconds total{0};

    bool operator==(const ClockWaitTally&) const = default;
};

// The waits begun on `thread` since the process started. Thread-safe.
ClockWaitTally clockWaitsOnThread(std::thread::id thread);
// The waits begun on every thread of the process since it started. Thread-safe.
ClockWaitTally clockWaitsInProcess();

// A clock that only moves when told to; sleepFor() advances it at once and counts the wait.
// Thread-safe.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::time_point{
                             std::chrono::seconds{1'700'000'000}});

    std::chrono::system_clock::time_point now() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;
    void sleepFor(std::chrono::microseconds duration) override;
    // Counts as a sleep and returns at once; false when a stop was already requested.
    bool waitFor(std::chrono::microseconds duration, std::stop_token stop) override;

    void advance(std::chrono::microseconds duration);
    void setNow(std::chrono::system_clock::time_point time);

    // Sum and number of sleepFor() calls since construction or the last resetSleeps().
    std::chrono::microseconds sleptTotal() const;
    std::int64_t sleepCount() const;
    void resetSleeps();

private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point wall_;
    std::chrono::steady_clock::time_point steady_{};
    std::chrono::microseconds slept_{0};
    std::int64_t sleeps_ = 0;
};

}  // namespace lumora::platform
