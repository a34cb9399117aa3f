#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

#include "lumora/platform/dispatch.h"
#include "lumora/platform/pointer_event_source.h"
#include "lumora/platform/posted_handler.h"

namespace lumora::platform {

// Pointer events injected by a test or a simulated mode, handed to every installed monitor whose
// mask holds the event's type, through the queue it was given (the main queue when none).
class SimulatedPointerEventSource final : public PointerEventSource {
public:
    explicit SimulatedPointerEventSource(std::shared_ptr<DispatchQueue> queue = nullptr);

    std::optional<Token> addGlobalMonitor(std::uint64_t eventMask, Handler handler) override;
    void removeMonitor(Token token) override;

    void inject(const PointerEvent& event);
    // The system grants at most this many monitors at once (unlimited by default).
    void setMonitorLimit(std::size_t limit);
    std::size_t monitorCount() const;
    int addCount() const;
    int removeCount() const;

private:
    struct Monitor {
        std::uint64_t mask;
        PostedHandler<PointerEvent> handler;
    };
    std::shared_ptr<DispatchQueue> queue_;
    mutable std::mutex mutex_;
    std::map<Token, Monitor> monitors_;
    Token nextToken_ = 1;
    std::size_t limit_ = static_cast<std::size_t>(-1);
    int addCount_ = 0;
    int removeCount_ = 0;
};

}  // namespace lumora::platform
