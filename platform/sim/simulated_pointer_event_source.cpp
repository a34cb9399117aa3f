/*
 * Simulates global pointer monitoring: a monitor registers a mask and a handler, and an injected
 * event is posted through the queue to the monitors whose mask selects its type. One mutex guards
 * the monitor table, the limit and the counters. The functions at the end keep the process-wide
 * source, with one shared simulated source as the default.
 */
#include "lumora/platform/sim/simulated_pointer_event_source.h"

#include "lumora/platform/installed_service.h"

namespace lumora::platform {

SimulatedPointerEventSource::SimulatedPointerEventSource(std::shared_ptr<DispatchQueue> queue)
    : queue_(std::move(queue)) {}

std::optional<PointerEventSource::Token> SimulatedPointerEventSource::addGlobalMonitor(
    std::uint64_t eventMask, Handler handler) {
    std::lock_guard lock(mutex_);
    // A refused registration uses up no token and leaves addCount_ alone.
    if (monitors_.size() >= limit_) {
        return std::nullopt;
    }
    ++addCount_;
    const Token token = nextToken_++;
    auto [it, inserted] = monitors_.emplace(token, Monitor{eventMask, PostedHandler<PointerEvent>(queue_)});
    it->second.handler.set(std::move(handler));
    return token;
}

void SimulatedPointerEventSource::removeMonitor(Token token) {
    std::lock_guard lock(mutex_);
    const auto it = monitors_.find(token);
    // An unknown or already removed token is ignored, so removing twice counts once in
    // removeCount_.
    if (it == monitors_.end()) {
        return;
    }
    ++removeCount_;
    // Events already on their way to it are dropped with it.
    it->second.handler.clear();
    monitors_.erase(it);
}

void SimulatedPointerEventSource::inject(const PointerEvent& event) {
    std::lock_guard lock(mutex_);
    // An event bound for one of the process's own windows reaches no monitor, whatever the mask.
    if (event.toOwnWindow) {
        return;
    }
    for (const auto& [token, monitor] : monitors_) {
        if ((monitor.mask & pointerEventMaskBit(event.type)) != 0) {
            monitor.handler.post(event);
        }
    }
}

void SimulatedPointerEventSource::setMonitorLimit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    // Lowering the limit removes nothing: with three monitors and a limit of two, the three stay
    // and new ones are refused.
    limit_ = limit;
}

std::size_t SimulatedPointerEventSource::monitorCount() const {
    std::lock_guard lock(mutex_);
    return monitors_.size();
}

int SimulatedPointerEventSource::addCount() const {
    std::lock_guard lock(mutex_);
    return addCount_;
}

int SimulatedPointerEventSource::removeCount() const {
    std::lock_guard lock(mutex_);
    return removeCount_;
}

namespace {

InstalledService<PointerEventSource>& installedPointerEventSource() {
    static InstalledService<PointerEventSource> installed;
    return installed;
}

}  // namespace

std::shared_ptr<PointerEventSource> systemPointerEventSource() {
    static const std::shared_ptr<PointerEventSource> simulated =
        std::make_shared<SimulatedPointerEventSource>();
    return installedPointerEventSource().get(simulated);
}

void setSystemPointerEventSource(std::shared_ptr<PointerEventSource> source) {
    installedPointerEventSource().set(std::move(source));
}

}  // namespace lumora::platform
