#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "lumora/platform/dispatch.h"

namespace lumora::platform {

// Events of the user's session that the system announces: here, the screens waking after sleep.
class SystemEvents {
public:
    using ObserverId = std::uint64_t;

    virtual ~SystemEvents() = default;
    // `onWake` runs on `queue` each time the screens wake; an observer removed before its turn is
    // not called.
    virtual ObserverId addScreensDidWakeObserver(std::shared_ptr<DispatchQueue> queue,
                                                 std::function<void()> onWake) = 0;
    virtual void removeObserver(ObserverId id) = 0;
};

// Wakes when a test says so.
class SimulatedSystemEvents final : public SystemEvents {
public:
    ObserverId addScreensDidWakeObserver(std::shared_ptr<DispatchQueue> queue,
                                         std::function<void()> onWake) override;
    void removeObserver(ObserverId id) override;

    void simulateScreensDidWake();
    std::size_t observerCount() const;

private:
    struct Entry {
        ObserverId id;
        std::shared_ptr<DispatchQueue> queue;
        std::shared_ptr<std::function<void()>> onWake;
    };
    struct State {
        std::mutex mutex;
        std::vector<Entry> entries;
        ObserverId nextId = 1;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The process's system events: the login manager's resume signal on the system bus where it can be
// reached, else a source that never fires.
SystemEvents& systemEvents();

}  // namespace lumora::platform
