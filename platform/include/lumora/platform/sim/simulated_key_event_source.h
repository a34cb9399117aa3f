#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    // Once refuseBinding() was called, answers as a desktop that binds would: refuses the combinations
    // it named. Until then a tap, which answers nothing.
    void listenFor(const std::vector<KeyCombination>& combinations) override;
    void setRefusalHandler(RefusalHandler handler) override;

    void inject(const KeyEvent& event);
    // While refused, start() fails as it does when input monitoring is not allowed.
    void setRefused(bool refused);
    // Makes the source one that binds. From the next listenFor() on, `combination` is refused with
    // `why`, as by a desktop whose other shortcut holds it; an empty `why` binds it again.
    void refuseBinding(const KeyCombination& combination, std::string why);
    int listenCount() const;
    int startCount() const;
    int stopCount() const;

private:
    mutable std::mutex mutex_;
    bool running_ = false;
    bool refused_ = false;
    std::uint64_t mask_ = 0;
    int startCount_ = 0;
    int stopCount_ = 0;
    int listenCount_ = 0;
    bool binds_ = false;
    std::vector<KeyRefusal> refusing_;
    PostedHandler<KeyEvent> handler_;
    PostedHandler<std::vector<KeyRefusal>> answers_;
};

}  // namespace lumora::platform
