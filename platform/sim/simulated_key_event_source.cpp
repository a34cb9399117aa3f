/*
 * Stands in for a system key event source: a caller starts it with a mask and a handler, and
 * injected events that pass the mask are posted to that handler. Key combinations announced
 * through listenFor are answered separately, with the refusals set up beforehand. Both answers and
 * events go through posting members built on the queue given at construction. Counters record how
 * often the source was started, stopped and asked to listen, and mutex_ guards them and the rest
 * of the state.
 */
#include "lumora/platform/sim/simulated_key_event_source.h"

#include "lumora/platform/installed_service.h"

namespace lumora::platform {

SimulatedKeyEventSource::SimulatedKeyEventSource(std::shared_ptr<DispatchQueue> queue)
    : handler_(queue), answers_(queue) {}

// The attempt is counted even when refused. A refusal leaves an earlier run, its mask and its
// handler untouched, while a successful start replaces them.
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

// Stays silent until refuseBinding has been called once. From then on it posts an answer to each
// call, and an empty list means nothing was refused.
void SimulatedKeyEventSource::listenFor(const std::vector<KeyCombination>& combinations) {
    std::vector<KeyRefusal> refusals;
    std::lock_guard lock(mutex_);
    ++listenCount_;
    if (!binds_) return;
    for (const auto& combination : combinations) {
        for (const auto& refusal : refusing_) {
            if (refusal.combination == combination) refusals.push_back(refusal);
        }
    }
    answers_.post(std::move(refusals));
}

void SimulatedKeyEventSource::setRefusalHandler(RefusalHandler handler) { answers_.set(std::move(handler)); }

// Replaces an earlier refusal of the same combination, so there is at most one per combination. An
// empty reason withdraws the refusal, but listenFor goes on answering.
void SimulatedKeyEventSource::refuseBinding(const KeyCombination& combination, std::string why) {
    std::lock_guard lock(mutex_);
    binds_ = true;
    std::erase_if(refusing_, [&](const KeyRefusal& refusal) { return refusal.combination == combination; });
    if (!why.empty()) refusing_.push_back({combination, std::move(why)});
}

int SimulatedKeyEventSource::listenCount() const {
    std::lock_guard lock(mutex_);
    return listenCount_;
}

void SimulatedKeyEventSource::inject(const KeyEvent& event) {
    std::lock_guard lock(mutex_);
    if (!running_) {
        return;
    }
    // Notices that the tap was disabled are delivered whatever the mask says, though still not
    // while the source is stopped.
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
