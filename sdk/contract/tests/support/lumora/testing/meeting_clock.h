#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "lumora/platform/clock.h"

namespace lumora::testing {

// A clock whose waits end only once `meeting` of them have been under way at the same time (or when
// their wait is stopped, or after a minute, a bound for a fault, after which no wait waits any more): it
// shows which waits overlap whatever the machine's load, where timing them could not on a busy machine.
class MeetingClock final : public platform::Clock {
public:
    explicit MeetingClock(int meeting) : meeting_(meeting) {}
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point monotonicNow() const override {
        return std::chrono::steady_clock::now();
    }
    void sleepFor(std::chrono::microseconds duration) override { waitFor(duration, {}); }
    bool waitFor(std::chrono::microseconds, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        ++waiting_;
        mostAtOnce_ = std::max(mostAtOnce_, waiting_);
        met_ = met_ || waiting_ >= meeting_;
        changed_.notify_all();
        if (!changed_.wait_for(lock, stop, std::chrono::seconds(60), [this] { return met_; }) &&
            !stop.stop_requested()) {
            met_ = true;  // they never met: the rest need not wait a minute each to show it
            ++ranOut_;
        }
        if (stop.stop_requested()) ++stopped_;
        --waiting_;
        return !stop.stop_requested();
    }
    int mostAtOnce() const {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }
    // Waits that their stop ended, and waits that ran to the minute's bound because nothing met them.
    int stoppedWaits() const {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    int waitsThatRanOut() const {
        std::lock_guard lock(mutex_);
        return ranOut_;
    }
    bool waitUntilWaiting(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waiting_ >= count; });
    }

private:
    const int meeting_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    int waiting_ = 0;
    int mostAtOnce_ = 0;
    int stopped_ = 0;
    int ranOut_ = 0;
    bool met_ = false;
};

}  // namespace lumora::testing
