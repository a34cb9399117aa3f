/*
 * Plans and applies changes to GNOME's monitor arrangement: mirroring, rotation and placement.
 * Each of these reads the current state, translates display numbers to connector names, plans a
 * configuration and applies it with the serial of that same read. applyMutex_ is held over that
 * whole path, while mutex_ guards the cached state, the callbacks and the pending records for
 * short moments and is taken second where both are needed. Change signals and rotations are
 * handled on a worker queue, away from the bus's thread and the caller's. Some questions are
 * answered from the cached state, others read it anew.
 */
#include "lumora/platform/gnome/mutter_display_configuration.h"

#include <utility>

#include "lumora/platform/linux/drm_display_registry.h"
#include "lumora/platform/serial_queue.h"

namespace lumora::platform {

// Gathers mirror requests and sends them as one configuration in complete(), so GNOME rearranges
// once for the whole set. It holds a plain reference to its owner and must not outlive it.
class MutterDisplays::MutterChange final : public DisplayConfiguration::Change {
public:
    explicit MutterChange(MutterDisplays& owner) : owner_(owner) {}
    // Only noted here: whether the numbers name real monitors is checked in complete(), against
    // the state read there. An empty source is passed on to the planner as a mirror entry without
    // a source connector.
    void setMirror(std::uint32_t display, std::optional<std::uint32_t> source) override {
        requests_.emplace_back(display, source);
    }
    // For good or not, the change is made for the session only: the program's own changes ask nothing
    // of the user, and GNOME keeps them until the session ends or its monitors change (for good, as
    // RandR's last the X session); one not for good is also put back as the program ends.
    bool complete(bool permanent) override {
        // A change is good for one attempt. Whatever its result, a second complete(), or one after
        // cancel(), returns false and sends nothing.
        if (std::exchange(done_, true)) return false;
        // Held from the read to the apply, so no other change made through this object can slip
        // between them and outdate the serial or the plan.
        std::lock_guard applying(owner_.applyMutex_);
        const auto refuse = [this](const std::string& reason) {
            owner_.log_("[DisplayConfiguration] mirroring not changed: " + reason);
            return false;
        };
        const auto state = owner_.refresh();
        if (!state) return refuse("GNOME's display configuration does not answer");
        if (!state->applyAllowed) return refuse(kNotAllowed);
        MutterRequest request;
        for (const auto& [display, source] : requests_) {
            const auto connector = owner_.connectorOf(*state, display);
            const auto sourceConnector = source ? owner_.connectorOf(*state, *source) : std::nullopt;
            // The message names the number that was not found. For display 3 mirroring 5, it says
            // 3 if 3 has no connector, and 5 if only the source is missing.
            if (!connector || (source && !sourceConnector)) {
                return refuse("GNOME shows no monitor of display " + std::to_string(connector ? *source : display));
            }
            request.mirrors.emplace_back(*connector, sourceConnector);
        }
        const auto planned = planMonitorsConfig(*state, request);
        if (const auto* reason = std::get_if<std::string>(&planned)) return refuse(*reason);
        const auto& config = std::get<MutterMonitorsConfig>(planned);
        // Taken from the state before the change: it serves both to spot a request that changes
        // nothing, which succeeds without a call to GNOME, and as the arrangement to go back to.
        const auto before = currentMonitorsConfig(*state);
        if (config == before) return true;
        if (const auto reason = owner_.apply(*state, config, MutterMethod::temporary); !reason.empty()) {
            owner_.log_("[DisplayConfiguration] mirroring refused by GNOME: " + reason);
            return false;
        }
        std::lock_guard lock(owner_.mutex_);
        // Only the first temporary change stores its starting point. Going from A to B and then to
        // C leaves A here, so the end of the program goes back to A and not to B.
        if (!permanent && !owner_.restoreAtEnd_) owner_.restoreAtEnd_ = before;
        return true;
    }
    void cancel() override { done_ = true; }

private:
    MutterDisplays& owner_;
    std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> requests_;
    bool done_ = false;
};

// Gives null without calls or when the first read fails. That read also fills the cache, so
// screens() and displays() have something to answer with from the start. The callback is set
// afterwards because it needs a weak pointer to the finished object.
std::shared_ptr<MutterDisplays> MutterDisplays::open(std::shared_ptr<MutterCalls> calls, ConnectorNumbers numbers,
                                                     LogLine log, std::shared_ptr<DispatchQueue> worker) {
    if (!calls) return nullptr;
    auto displays = std::shared_ptr<MutterDisplays>(
        new MutterDisplays(std::move(calls), std::move(numbers), std::move(log), std::move(worker)));
    if (!displays->refresh()) return nullptr;
    std::weak_ptr<MutterDisplays> weak = displays;
    displays->calls_->setChangeCallback([weak] {
        // Off the bus's thread, which a call made from it would wait on.
        const auto live = weak.lock();
        if (!live) return;
        // worker_ is moved away by shutDown() under this same lock, so a signal arriving late
        // finds it empty and posts nothing.
        std::lock_guard lock(live->mutex_);
        if (live->worker_) {
            // The task holds only a weak pointer, so a queued signal does not prolong this
            // object's life.
            live->worker_->post([weak] {
                if (auto self = weak.lock()) self->monitorsChanged();
            });
        }
    });
    return displays;
}

// A missing log becomes one that does nothing and a missing worker becomes a serial queue of our
// own, so later code calls log_ unchecked. numbers_ may stay empty; numbersOf() tests it.
MutterDisplays::MutterDisplays(std::shared_ptr<MutterCalls> calls, ConnectorNumbers numbers, LogLine log,
                               std::shared_ptr<DispatchQueue> worker)
    : calls_(std::move(calls)),
      numbers_(std::move(numbers)),
      log_(log ? std::move(log) : [](const std::string&) {}),
      worker_(worker ? std::move(worker) : std::make_shared<SerialQueue>("MutterDisplays")) {}

// Both steps can have run earlier: the saved arrangement is then already taken and worker_ already
// empty. calls_ outlives shutDown(), so the undo still works after it.
MutterDisplays::~MutterDisplays() {
    undoChangesForThisRun();
    shutDown();
}

void MutterDisplays::shutDown() {
    // Cut off first, so that no new signal is posted while the worker is being taken away.
    calls_->setChangeCallback(nullptr);
    std::shared_ptr<DispatchQueue> worker;
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
        // Moved out under the lock but released after it: tasks still running in the queue lock
        // mutex_ themselves, and waiting for them here would deadlock.
        worker = std::move(worker_);
        changed_ = nullptr;
    }
    // A serial queue of our own runs what was posted and ends its thread here.
    worker.reset();
}

void MutterDisplays::undoChangesForThisRun() {
    std::lock_guard applying(applyMutex_);
    std::optional<MutterMonitorsConfig> restore;
    {
        std::lock_guard lock(mutex_);
        // Taken out as it is read, so a second call finds nothing to restore.
        restore = std::exchange(restoreAtEnd_, std::nullopt);
    }
    if (!restore) return;
    // Read anew for the current serial, which apply() needs. It goes to calls_ directly, so
    // neither the cache nor a pending rotation question is touched.
    const auto state = calls_->read();
    if (!state) return;
    if (const auto reason = apply(*state, *restore, MutterMethod::temporary); !reason.empty()) {
        log_("[DisplayConfiguration] restoring the arrangement refused by GNOME: " + reason);
    }
}

// Gives each monitor in the state a number. It starts with the number derived from the connector's
// name, then overwrites it where one of the numbered connectors from numbers_ matches the monitor,
// so a monitor without a match still has a number.
std::map<std::string, std::uint32_t> MutterDisplays::numbersOf(const MutterState& state) const {
    // Where each monitor shows its picture, for a connector found by its size alone.
    std::map<std::string, ArrangedScreen> shown;
    for (auto& screen : arrangedScreensOf(state)) shown.emplace(screen.name, std::move(screen));
    std::vector<ArrangedScreen> screens;
    std::map<std::string, std::uint32_t> numbers;
    // screens gets one entry per monitor in the same order, including monitors that show nothing,
    // whose bounds stay empty. The indices in match below rely on this.
    for (const auto& monitor : state.monitors) {
        const auto& spec = monitor.spec;
        const auto place = shown.find(spec.connector);
        const bool showing = place != shown.end();
        screens.push_back({spec.connector,
                           {spec.connector},
                           {},
                           showing ? place->second.bounds : DisplayBounds{},
                           showing ? place->second.rotationDegrees : 0,
                           {spec.vendor, spec.product, spec.serial}});
        numbers[spec.connector] = DrmDisplayRegistry::derivedDisplayNumber(spec.connector);
    }
    const auto connectors = numbers_ ? numbers_() : std::vector<std::pair<ConnectorIdentity, std::uint32_t>>{};
    std::vector<ConnectorIdentity> identities;
    for (const auto& [identity, number] : connectors) identities.push_back(identity);
    const auto match = matchConnectorsToScreens(identities, screens);
    for (std::size_t i = 0; i < match.size(); ++i) {
        // match runs parallel to connectors, and its values index state.monitors. If match[0] is 1
        // and connectors[0] carries number 7, the second monitor gets 7.
        if (match[i]) numbers[state.monitors[*match[i]].spec.connector] = connectors[i].second;
    }
    return numbers;
}

// Reverse lookup through numbersOf(), so a number means the same here as in the lists handed out.
// Should two connectors share a number, the first by name is taken.
std::optional<std::string> MutterDisplays::connectorOf(const MutterState& state, std::uint32_t display) const {
    for (const auto& [connector, number] : numbersOf(state)) {
        if (number == display) return connector;
    }
    return std::nullopt;
}

// The last state read with success, as a copy and without a bus call.
std::optional<MutterState> MutterDisplays::cached() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// Reads GNOME before taking mutex_, so a slow answer does not hold up users of the cache. A failed
// read returns nothing but leaves the cached state as it was. It also settles a rotation whose
// Keep question is still open.
std::optional<MutterState> MutterDisplays::refresh() {
    auto state = calls_->read();
    std::optional<OrientationOutcome> reverted;
    {
        std::lock_guard lock(mutex_);
        if (state) state_ = state;
        if (state && pendingKeep_) {
            const auto* logical = state->logicalMonitorOf(pendingKeep_->connector);
            // The deadline is tested first: once the window is over, a monitor found in its old
            // rotation was turned by something else and is not reported as an unanswered question.
            if (std::chrono::steady_clock::now() > pendingKeep_->until) {
                pendingKeep_.reset();
            } else if (logical && logical->transform == pendingKeep_->previous) {
                // The old transform is back within the window. After a turn from 0 to 90 degrees,
                // the outcome carries 90 as the rotation asked for and 0 as the one now shown. A
                // monitor that is gone does not count as turned back.
                reverted =
                    OrientationOutcome{pendingKeep_->displayID, pendingKeep_->degrees,
                                       OrientationOutcome::Kind::revertedByDesktop,
                                       "the desktop put the previous rotation back: its question whether to "
                                       "keep the new one was not answered with Keep",
                                       degreesOfTransform(logical->transform)};
                pendingKeep_.reset();
            }
        }
    }
    // Logged and told after mutex_ is released, so whoever hears it may call methods that lock it.
    if (reverted) {
        log_("[DisplaySettings] display " + std::to_string(reverted->displayID) + " turned back: " + reverted->reason);
        tellOutcome(*reverted);
    }
    return state;
}

// Refreshes before telling the listener, so that one asking screens() in its callback gets the new
// arrangement.
void MutterDisplays::monitorsChanged() {
    refresh();
    std::shared_ptr<DispatchQueue> queue;
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex_);
        queue = changeQueue_;
        changed = changed_;
    }
    // Posted to the listener's own queue, with copies taken under the lock. Without both a queue
    // and a callback, nobody is told.
    if (queue && changed) queue->post(std::move(changed));
}

std::string MutterDisplays::apply(const MutterState& before, const MutterMonitorsConfig& config,
                                  MutterMethod method) {
    return calls_->apply(before.serial, method, config);
}

std::optional<std::vector<ArrangedScreen>> MutterDisplays::screens() {
    const auto state = cached();
    if (!state) return std::nullopt;
    return arrangedScreensOf(*state);
}

// Both are replaced under one lock, so monitorsChanged() cannot pair a new queue with an old
// callback.
void MutterDisplays::setChangeCallback(std::shared_ptr<DispatchQueue> queue, std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    changeQueue_ = std::move(queue);
    changed_ = std::move(changed);
}

// Gives null once shutDown() has run. The change refers to this object without owning it.
std::unique_ptr<DisplayConfiguration::Change> MutterDisplays::begin() {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return nullptr;
    }
    return std::make_unique<MutterChange>(*this);
}

std::optional<std::vector<std::uint32_t>> MutterDisplays::activeDisplays(std::size_t maxCount) const {
    // The cast is needed because a refresh updates the cache and may settle a pending rotation,
    // though the answer itself changes no arrangement.
    const auto state = const_cast<MutterDisplays*>(this)->refresh();
    if (!state) return std::nullopt;
    const auto numbers = numbersOf(*state);
    std::vector<std::uint32_t> displays;
    for (const auto& logical : state->logicalMonitors) {
        for (const auto& spec : logical.monitors) {
            // Tested before each push, so a maxCount of 0 gives an empty list and 1 gives the
            // first monitor only. Mirrored monitors share a logical monitor but are counted one by
            // one.
            if (displays.size() == maxCount) return displays;
            displays.push_back(numbers.at(spec.connector));
        }
    }
    return displays;
}

std::vector<PanelDisplay> MutterDisplays::displays() const {
    const auto state = cached();
    if (!state) return {};
    const auto numbers = numbersOf(*state);
    std::vector<PanelDisplay> panels;
    for (const auto& logical : state->logicalMonitors) {
        for (const auto& spec : logical.monitors) {
            // at() relies on GNOME listing each connector of a logical monitor among its monitors
            // too. Mirrored monitors get the same rotation, as it belongs to the logical monitor.
            panels.push_back({numbers.at(spec.connector), false, false, state->applyAllowed,
                              degreesOfTransform(logical.transform),
                              state->applyAllowed ? std::string{} : std::string(kNotAllowed)});
        }
    }
    return panels;
}

void MutterDisplays::setPreferHDRModes(std::uint32_t displayID, bool) {
    log_("[DisplaySettings] display " + std::to_string(displayID) +
         ": GNOME's display configuration offers no HDR preference");
}

// Returns before anything is turned; the result comes through tellOutcome(). After shutDown()
// there is no worker, and the request is refused at once.
void MutterDisplays::setOrientation(std::uint32_t displayID, int degrees, OrientationRequest request) {
    std::weak_ptr<MutterDisplays> weak = weak_from_this();
    {
        std::lock_guard lock(mutex_);
        if (worker_) {
            worker_->post([weak, displayID, degrees, request] {
                if (auto self = weak.lock()) self->turn(displayID, degrees, request);
            });
            return;
        }
    }
    tellOutcome({displayID, degrees, OrientationOutcome::Kind::refused, "the program is ending"});
}

void MutterDisplays::turn(std::uint32_t displayID, int degrees, OrientationRequest request) {
    std::lock_guard applying(applyMutex_);
    const std::string what = "display " + std::to_string(displayID) + " to " + std::to_string(degrees) + " degrees";
    const auto state = refresh();
    const auto connector = state ? connectorOf(*state, displayID) : std::nullopt;
    const auto* logical = connector ? state->logicalMonitorOf(*connector) : nullptr;
    // -1 stands for a rotation not known, as no monitor was found. It is computed before the
    // checks because refuse() reports it.
    const int before = logical ? degreesOfTransform(logical->transform) : -1;
    const auto refuse = [&](const std::string& reason) {
        log_("[DisplaySettings] rotation of " + what + " not changed: " + reason);
        tellOutcome({displayID, degrees, OrientationOutcome::Kind::refused, reason, before});
    };
    if (!state) return refuse("GNOME's display configuration does not answer");
    if (!state->applyAllowed) return refuse(kNotAllowed);
    if (!logical) return refuse("GNOME shows no monitor of display " + std::to_string(displayID));
    const auto transform = transformTurnedTo(logical->transform, degrees);
    if (!transform) return refuse(std::to_string(degrees) + " degrees is no rotation GNOME knows");
    // Already turned that way: reported as applied without a call, so the user is not asked to
    // keep something that did not change.
    if (*transform == logical->transform) {
        return tellOutcome({displayID, degrees, OrientationOutcome::Kind::applied, {}, degrees});
    }
    MutterRequest change;
    change.transforms[*connector] = *transform;
    const auto planned = planMonitorsConfig(*state, change);
    if (const auto* reason = std::get_if<std::string>(&planned)) return refuse(*reason);
    // Only a rotation the user chose is applied persistently, which makes the desktop ask whether
    // to keep it; others last for the session.
    const bool kept = request == OrientationRequest::chosenByUser;
    const std::string reason = apply(*state, std::get<MutterMonitorsConfig>(planned),
                                     kept ? MutterMethod::persistent : MutterMethod::temporary);
    if (!reason.empty()) {
        log_("[DisplaySettings] rotation of " + what + " refused by GNOME: " + reason);
        return tellOutcome({displayID, degrees, OrientationOutcome::Kind::refused, reason, before});
    }
    log_("[DisplaySettings] " + what + (kept ? ", kept if the desktop's question is answered with Keep"
                                              : ", for this session"));
    if (kept) {
        // Remembers the old transform and a deadline, so refresh() can tell a rotation put back by
        // the desktop from a later, unrelated change.
        std::lock_guard lock(mutex_);
        pendingKeep_ = PendingKeep{*connector, displayID, degrees, *transform, logical->transform,
                                   std::chrono::steady_clock::now() + kKeepQuestionWindow};
    }
    // Told as applied while the Keep question may still be open. If the desktop turns the display
    // back, a second outcome follows from refresh().
    tellOutcome({displayID, degrees, OrientationOutcome::Kind::applied, {}, degrees});
}

std::optional<std::vector<MutterDisplays::PlacedScreen>> MutterDisplays::placedScreens() {
    const auto state = refresh();
    if (!state) return std::nullopt;
    const auto numbers = numbersOf(*state);
    std::vector<PlacedScreen> placed;
    // The number, logical monitor and primary flag are looked up by name before the screen is
    // moved into the result.
    for (auto& screen : arrangedScreensOf(*state)) {
        const auto number = numbers.find(screen.name);
        const auto* logical = state->logicalMonitorOf(screen.name);
        const bool primary = logical && logical->primary;
        if (number != numbers.end()) placed.push_back({number->second, std::move(screen), primary});
    }
    return placed;
}

// Returns an empty string on success, otherwise the reason, which is also logged. The placement
// lasts for the session and is not recorded in restoreAtEnd_, so undoChangesForThisRun() does not
// take it back.
std::string MutterDisplays::place(const std::map<std::uint32_t, std::pair<int, int>>& origins) {
    std::lock_guard applying(applyMutex_);
    const auto refuse = [this](const std::string& reason) {
        log_("[DisplayConfiguration] screens not placed: " + reason);
        return reason;
    };
    const auto state = refresh();
    if (!state) return refuse("GNOME's display configuration does not answer");
    if (!state->applyAllowed) return refuse(kNotAllowed);
    MutterRequest request;
    for (const auto& [display, origin] : origins) {
        const auto connector = connectorOf(*state, display);
        if (!connector) return refuse("GNOME shows no monitor of display " + std::to_string(display));
        // Origins are keyed by connector for the planner: {2: (1920, 0)} becomes (1920, 0) under
        // the connector name of display 2.
        request.origins[*connector] = origin;
    }
    const auto planned = planMonitorsConfig(*state, request);
    if (const auto* reason = std::get_if<std::string>(&planned)) return refuse(*reason);
    const auto& config = std::get<MutterMonitorsConfig>(planned);
    if (config == currentMonitorsConfig(*state)) return {};
    if (const auto reason = apply(*state, config, MutterMethod::temporary); !reason.empty()) {
        log_("[DisplayConfiguration] placing the screens refused by GNOME: " + reason);
        return reason;
    }
    // GNOME's acceptance alone is not enough: the state is read again, and any difference from the
    // plan is reported as a failure.
    const auto now = refresh();
    if (!now || currentMonitorsConfig(*now) != config) {
        return refuse("GNOME took the arrangement but shows another one");
    }
    return {};
}

// 0 stands both for an unturned display and for one that is not known. It answers from the cache,
// so it makes no bus call.
double MutterDisplays::rotation(std::uint32_t displayID) const {
    const auto state = cached();
    if (!state) return 0;
    const auto connector = connectorOf(*state, displayID);
    const auto* logical = connector ? state->logicalMonitorOf(*connector) : nullptr;
    return logical ? degreesOfTransform(logical->transform) : 0;
}

}  // namespace lumora::platform
