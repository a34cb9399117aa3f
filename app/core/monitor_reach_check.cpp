/*
 * Decides whether at least one listed monitor answers on its channel and reports a single outcome.
 * Probes and the wider detection run on worker threads, which post their results to the main
 * queue, where the shared state takes them in. The first monitor to answer decides at once, with
 * no displays attached; when all asked have failed, the detection's list of displays decides
 * instead. Observers and workers hold the state weakly, so a late result finds it gone or already
 * done.
 */
#include "lumora/app/monitor_reach_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "lumora/platform/clock.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/display_registry.h"

namespace lumora::app {

struct MonitorReachCheck::State : std::enable_shared_from_this<State> {
    // The given clock is wrapped so that the destructor has a stop() that reaches the waits of the
    // probes and of the detection. weak_from_this() yields nothing useful until make_shared has
    // finished, so no probe may be started from here.
    State(Parts givenParts, Decided givenDecided)
        : parts(std::move(givenParts)),
          decided(std::move(givenDecided)),
          clock(std::make_shared<platform::StoppableClock>(parts.clock ? *parts.clock : platform::systemClock())) {
        if (!parts.detect) {
            parts.detect = [](platform::Clock& waits, const sdk::KnownAnswer& known) {
                return sdk::detectDisplays(*platform::displayRegistry(), waits, known);
            };
        }
    }

    // Every listed monitor with a channel not asked yet is asked now, each on a thread of its own.
    void askListed() {
        if (done) return;
        for (const auto& device : parts.devices->deviceList.get()) {
            const auto handle = device ? device->handle() : nullptr;
            auto channel = handle ? handle->channel() : nullptr;
            if (!channel || answers.contains(channel)) continue;
            // Entered before the thread starts: the empty value keeps the next listing from asking
            // this channel again and holds the detection back until the probe has reported. The
            // key also keeps the channel alive, and with it the address by which the detection
            // looks it up.
            answers[channel] = std::nullopt;
            threads.emplace_back([weak = weak_from_this(), queue = parts.mainQueue, handle, channel,
                                  waits = clock] {
                const bool answered = sdk::probeMonitor(handle, *waits);
                queue->post([weak, channel, answered] {
                    if (const auto self = weak.lock()) self->take(channel, answered);
                });
            });
        }
        // Covers a list with no channel to ask: no probe will report back, and any_of over no
        // entries is false, so the detection starts right here.
        tellDisplaysOnceAllFailed();
    }

    // An answer that comes while the detection runs still decides; the detection's list is then
    // dropped in decide().
    void take(const std::shared_ptr<platform::I2CChannel>& channel, bool answered) {
        if (done) return;
        answers[channel] = answered;
        if (answered) {
            decide({true, {}});
        } else {
            tellDisplaysOnceAllFailed();
        }
    }

    // Once every monitor asked has failed to answer: every display of the registry with its reason, its
    // monitor not asked again where it was.
    void tellDisplaysOnceAllFailed() {
        // The test is on the optional, not on the bool inside: an entry counts while its probe is
        // under way. With one monitor failed and one pending, this returns and the pending one's
        // take() comes back here.
        if (done || telling ||
            std::any_of(answers.begin(), answers.end(), [](const auto& entry) { return !entry.second; })) {
            return;
        }
        telling = true;
        // A copy made for the worker, since the main queue may go on changing the answers
        // meanwhile.
        std::map<const platform::I2CChannel*, bool> known;
        for (const auto& [channel, answered] : answers) known[channel.get()] = *answered;
        threads.emplace_back([weak = weak_from_this(), queue = parts.mainQueue, detect = parts.detect,
                              waits = clock, known = std::move(known)] {
            auto displays = detect(*waits, [&known](const platform::I2CChannel& channel) -> std::optional<bool> {
                const auto found = known.find(&channel);
                return found == known.end() ? std::nullopt : std::optional<bool>(found->second);
            });
            queue->post([weak, displays = std::move(displays)]() mutable {
                if (const auto self = weak.lock()) self->decideFrom(std::move(displays));
            });
        });
    }

    void decideFrom(std::vector<sdk::DetectedDisplay> displays) {
        // A display the finders did not list may still answer the detection's own question.
        decide({sdk::anyReachable(displays), std::move(displays)});
    }

    // The exchange lets the first outcome through and turns later ones away, so the callback runs
    // at most once.
    void decide(Outcome outcome) {
        if (std::exchange(done, true)) return;
        if (decided) decided(outcome);
    }

    Parts parts;
    Decided decided;
    std::shared_ptr<platform::StoppableClock> clock;
    std::vector<std::thread> threads;
    // Each channel asked: nothing while under way, then whether it answered.
    std::map<std::shared_ptr<platform::I2CChannel>, std::optional<bool>> answers;
    bool listening = false;
    bool telling = false;
    bool done = false;
};

MonitorReachCheck::MonitorReachCheck(Parts parts, Decided decided)
    : state_(std::make_shared<State>(std::move(parts), std::move(decided))) {}

// Order matters: observers go first so that no new request is set off, then done turns away
// results still queued, and the stopped clock ends the workers' waits before they are joined. A
// std::thread destroyed while joinable would end the process.
MonitorReachCheck::~MonitorReachCheck() {
    connections_.clear();
    state_->done = true;
    state_->clock->stop();
    for (auto& thread : state_->threads) {
        if (thread.joinable()) thread.join();
    }
}

void MonitorReachCheck::start() {
    // Asked from the main queue's next turn, not from within the report: whatever else the report
    // sets off (the window's listing) comes first.
    const auto askSoon = [weak = std::weak_ptr<State>(state_)] {
        const auto self = weak.lock();
        if (!self || !self->listening || self->done) return;
        self->parts.mainQueue->post([weak] {
            if (const auto again = weak.lock()) again->askListed();
        });
    };
    auto& devices = *state_->parts.devices;
    connections_.push_back(devices.hasFinderReport.observe([weak = std::weak_ptr<State>(state_), askSoon](bool in) {
        const auto self = weak.lock();
        if (!self || !in || std::exchange(self->listening, true)) return;
        askSoon();
    }));
    connections_.push_back(devices.deviceList.observe([askSoon](const auto&) { askSoon(); }));
    // Picks up a report that was in before the observer was connected. The exchange lets either
    // this line or the observer make the first request, not both.
    if (devices.hasFinderReport.get() && !std::exchange(state_->listening, true)) askSoon();
}

}  // namespace lumora::app
