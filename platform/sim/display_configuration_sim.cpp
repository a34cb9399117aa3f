/*
 * Simulates display mirroring as a map from display to optional mirror source, changed through
 * transactions. begin() hands out a change that collects edits privately, and complete() writes
 * them to the shared state in one locked step. The state is held by shared pointer, so a change
 * stays usable even if the configuration that began it is gone. The end of the file picks the
 * process-wide configuration, which is the last one installed or a built-in simulation.
 */
#include "lumora/platform/display_configuration.h"

namespace lumora::platform {

class SimulatedDisplayConfiguration::SimulatedChange final : public DisplayConfiguration::Change {
public:
    explicit SimulatedChange(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~SimulatedChange() override {
        // A change dropped without complete() or cancel() counts as cancelled, so each begun
        // change ends up in one of the counts.
        if (!finished_) {
            cancel();
        }
    }

    void setMirror(std::uint32_t display, std::optional<std::uint32_t> source) override {
        // Needs no lock, since pending_ belongs to this change alone. A second call for the same
        // display overwrites the first.
        pending_[display] = source;
    }
    bool complete(bool) override {
        std::lock_guard lock(state_->mutex);
        finished_ = true;
        for (const auto& [display, source] : pending_) {
            // A display not yet in the map is added, and activeDisplays() will list it from then
            // on.
            state_->mirrors[display] = source;
        }
        ++state_->counts.completed;
        return true;
    }
    void cancel() override {
        std::lock_guard lock(state_->mutex);
        finished_ = true;
        ++state_->counts.cancelled;
    }

private:
    std::shared_ptr<State> state_;
    std::map<std::uint32_t, std::optional<std::uint32_t>> pending_;
    bool finished_ = false;
};

SimulatedDisplayConfiguration::SimulatedDisplayConfiguration(
    std::map<std::uint32_t, std::optional<std::uint32_t>> mirrors)
    : state_(std::make_shared<State>()) {
    state_->mirrors = std::move(mirrors);
}

std::unique_ptr<DisplayConfiguration::Change> SimulatedDisplayConfiguration::begin() {
    std::lock_guard lock(state_->mutex);
    // A failed begin yields null and is not counted as begun.
    if (state_->failBegin) {
        return nullptr;
    }
    ++state_->counts.begun;
    return std::make_unique<SimulatedChange>(state_);
}

std::optional<std::vector<std::uint32_t>> SimulatedDisplayConfiguration::activeDisplays(
    std::size_t maxCount) const {
    std::lock_guard lock(state_->mutex);
    if (state_->failListing) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> displays;
    for (const auto& entry : state_->mirrors) {
        // Tested before each push, so a maxCount of 0 gives an empty list. The map is ordered by
        // id: displays 1, 2 and 5 with maxCount 2 give 1 and 2. Mirroring displays are listed like
        // the others.
        if (displays.size() == maxCount) {
            break;
        }
        displays.push_back(entry.first);
    }
    return displays;
}

std::map<std::uint32_t, std::optional<std::uint32_t>> SimulatedDisplayConfiguration::mirrors() const {
    std::lock_guard lock(state_->mutex);
    return state_->mirrors;
}

void SimulatedDisplayConfiguration::setFailBegin(bool fail) {
    std::lock_guard lock(state_->mutex);
    state_->failBegin = fail;
}

void SimulatedDisplayConfiguration::setFailListing(bool fail) {
    std::lock_guard lock(state_->mutex);
    state_->failListing = fail;
}

SimulatedDisplayConfiguration::Counts SimulatedDisplayConfiguration::counts() const {
    std::lock_guard lock(state_->mutex);
    return state_->counts;
}

namespace {

std::mutex& installedMutex() {
    static std::mutex mutex;
    return mutex;
}

// Every configuration ever installed: a caller may still hold a reference to an earlier one.
std::vector<std::shared_ptr<DisplayConfiguration>>& installedConfigurations() {
    // Allocated once and never deleted, so references handed out earlier stay valid even during
    // static destruction at exit.
    static auto* installed = new std::vector<std::shared_ptr<DisplayConfiguration>>;
    return *installed;
}

}  // namespace

DisplayConfiguration& systemDisplayConfiguration() {
    static SimulatedDisplayConfiguration configuration;
    std::lock_guard lock(installedMutex());
    const auto& installed = installedConfigurations();
    // Installing null brings the built-in simulation back, because only the last entry is looked
    // at; earlier entries stay in the list to keep their objects alive.
    if (!installed.empty() && installed.back()) return *installed.back();
    return configuration;
}

void setSystemDisplayConfiguration(std::shared_ptr<DisplayConfiguration> configuration) {
    std::lock_guard lock(installedMutex());
    installedConfigurations().push_back(std::move(configuration));
}

}  // namespace lumora::platform
