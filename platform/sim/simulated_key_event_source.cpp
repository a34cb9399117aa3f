#include "lumora/platform/sim/simulated_key_event_source.h"

#include "lumora/platform/installed_service.h"

namespace lumora::platform {

SimulatedKeyEventSource::SimulatedKeyEventSource(std::shared_ptr<DispatchQueue> queue)
    : handler_(std::move(queue)) {}

bool SimulatedKeyEventSource::start(std::uint64_t eventMask, Handler handler) {
    std::lock_guard lock(mutex_);
    ++startCount_;
    if (refused_) {
        return false;
    }
    running_ = true;
    mask_ = eventMask;
    handler_.set(std::move(handler));
    return true;
}

void SimulatedKeyEventSource::stop() {
    std::lock_guard lock(mutex_);
    ++stopCount_;
    running_ = false;
    handler_.clear();
}

bool SimulatedKeyEventSource::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void SimulatedKeyEventSource::inject(const KeyEvent& event) {
    std::lock_guard lock(mutex_);
    if (!running_) {
        return;
    }
    const bool notice = event.type == KeyEventType::tapDisabledByTimeout ||
                        event.type == KeyEventType::tapDisabledByUserInput;
    if (notice || (mask_ & keyEventMaskBit(event.type)) != 0) {
        handler_.post(event);
    }
}

void SimulatedKeyEventSource::setRefused(bool refused) {
    std::lock_guard lock(mutex_);
    refused_ = refused;
}

int SimulatedKeyEventSource::startCount() const {
    std::lock_guard lock(mutex_);
    return startCount_;
}

int SimulatedKeyEventSource::stopCount() const {
    std::lock_guard lock(mutex_);
    return stopCount_;
}

namespace {

InstalledService<KeyEventSource>& installedKeyEventSource() {
    static InstalledService<KeyEventSource> installed;
    return installed;
}

}  // namespace

std::shared_ptr<KeyEventSource> systemKeyEventSource() {
    static const std::shared_ptr<KeyEventSource> simulated = std::make_shared<SimulatedKeyEventSource>();
    return installedKeyEventSource().get(simulated);
}

void setSystemKeyEventSource(std::shared_ptr<KeyEventSource> source) {
    installedKeyEventSource().set(std::move(source));
}

}  // namespace lumora::platform
