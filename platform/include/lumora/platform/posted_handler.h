#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// A callback that backends deliver through a queue. The handler is looked up when the posted task
// runs, so a handler cleared in between (its owner was destroyed or stopped listening) receives
// nothing. Thread-safe: backend threads post, the owner sets and clears on its own queue.
template <typename... Args>
class PostedHandler {
public:
    using Handler = std::function<void(Args...)>;

    // A null queue means the process's main queue at the time of posting.
    explicit PostedHandler(std::shared_ptr<DispatchQueue> queue = nullptr)
        : state_(std::make_shared<State>()), queue_(std::move(queue)) {}

    void set(Handler handler) {
        std::lock_guard lock(state_->mutex);
        state_->handler = std::move(handler);
    }
    void clear() { set(nullptr); }
    bool isSet() const {
        std::lock_guard lock(state_->mutex);
        return static_cast<bool>(state_->handler);
    }

    void post(Args... args) const {
        std::weak_ptr<State> weak = state_;
        queueOrMain(queue_)->post([weak, ... args = std::move(args)]() mutable {
            const auto state = weak.lock();
            if (!state) {
                return;
            }
            Handler handler;
            {
                std::lock_guard lock(state->mutex);
                handler = state->handler;
            }
            // Called outside the lock: the handler may set or clear handlers itself.
            if (handler) {
                handler(std::move(args)...);
            }
        });
    }

private:
    struct State {
        mutable std::mutex mutex;
        Handler handler;
    };
    std::shared_ptr<State> state_;
    std::shared_ptr<DispatchQueue> queue_;
};

}  // namespace lumora::platform
