#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "lumora/platform/dispatch.h"

namespace lumora::calibration {

// A one-shot or repeating timer on a dispatch queue that can be cancelled: the queue's delayed tasks
// cannot be taken back, so each run carries the generation it was scheduled under and does nothing
// once the timer was cancelled or rescheduled. The timer may be destroyed before its tasks run. Used on
// the queue's own thread only.
class QueueTimer {
public:
    explicit QueueTimer(std::shared_ptr<platform::DispatchQueue> queue)
        : queue_(std::move(queue)), state_(std::make_shared<State>()) {}
    ~QueueTimer() { cancel(); }
    QueueTimer(const QueueTimer&) = delete;
    QueueTimer& operator=(const QueueTimer&) = delete;

    // Runs `task` once after `delay` (zero: on the queue's next turn), replacing what was scheduled.
    void once(std::chrono::milliseconds delay, std::function<void()> task) {
        start(delay, std::move(task), false);
    }
    // Runs `task` every `interval`, the first time one interval from now, replacing what was scheduled.
    void repeat(std::chrono::milliseconds interval, std::function<void()> task) {
        start(interval, std::move(task), true);
    }
    void cancel() {
        ++state_->generation;
        state_->active = false;
    }
    bool isActive() const { return state_->active; }

private:
    struct State {
        std::uint64_t generation = 0;
        bool active = false;
    };

    void start(std::chrono::milliseconds delay, std::function<void()> task, bool repeating) {
        cancel();
        state_->active = true;
        schedule(queue_, state_, state_->generation, delay,
                 std::make_shared<std::function<void()>>(std::move(task)), repeating);
    }

    static void schedule(const std::shared_ptr<platform::DispatchQueue>& queue,
                         const std::shared_ptr<State>& state, std::uint64_t generation,
                         std::chrono::milliseconds delay, std::shared_ptr<std::function<void()>> task,
                         bool repeating) {
        std::weak_ptr<State> weak = state;
        // The queue holds the run until it falls due, so the run holds the queue weakly: a strong hold
        // would keep both alive once everyone else has let the queue go.
        std::weak_ptr<platform::DispatchQueue> weakQueue = queue;
        auto run = [weakQueue, weak, generation, delay, task, repeating] {
            const auto current = weak.lock();
            if (!current || current->generation != generation) {
                return;
            }
            if (repeating) {
                // Scheduled before the task runs, so a task that cancels the timer stops the repeat.
                if (const auto liveQueue = weakQueue.lock()) {
                    schedule(liveQueue, current, generation, delay, task, true);
                }
            } else {
                current->active = false;
            }
            (*task)();
        };
        if (delay.count() == 0) {
            queue->post(std::move(run));
        } else {
            queue->postAfter(delay, std::move(run));
        }
    }

    std::shared_ptr<platform::DispatchQueue> queue_;
    std::shared_ptr<State> state_;
};

}  // namespace lumora::calibration
