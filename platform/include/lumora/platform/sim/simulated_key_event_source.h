#pragma once

#include <memory>
#include <mutex>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/key_event_source.h"
#include "lumora/platform/posted_handler.h"

namespace lumora::platform {

// Key events injected by a test or a simulated mode, delivered through the queue it was given (the
// main queue when none), filtered by the mask of the running start() like the system's tap.
class SimulatedKeyEventSource final : public KeyEventSource {
public:
    explicit SimulatedKeyEventSource(std::shared_ptr<DispatchQueue> queue = nullptr);

    bool start(std::uint64_t eventMask, Handler handler) override;
    void stop() override;
    bool isRunning() const override;

    void inject(const KeyEvent& event);
    // While refused, start() fails as it does when input monitoring is not allowed.
    void setRefused(bool refused);
    int startCount() const;
    int stopCount() const;

private:
    mutable std::mutex mutex_;
    bool running_ = false;
    bool refused_ = false;
    std::uint64_t mask_ = 0;
    int startCount_ = 0;
    int stopCount_ = 0;
    PostedHandler<KeyEvent> handler_;
};

}  // namespace lumora::platform
