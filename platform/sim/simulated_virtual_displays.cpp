/*
 * Simulates virtual displays by keeping a list of the live ones: creating a display adds an entry,
 * and destroying the returned object removes it. The service and its displays share one locked
 * state, so a display may outlive the service that made it. The functions at the end keep the
 * service used by the process, which is a simulation until another is installed.
 */
#include <algorithm>
#include <mutex>
#include <utility>

#include "lumora/platform/virtual_displays.h"

namespace lumora::platform {

struct SimulatedVirtualDisplays::State {
    std::mutex mutex;
    std::vector<Live> live;
    std::uint32_t nextId = 0;
    bool refuseNext = false;
};

// Leaves the list of live displays when released.
class SimulatedVirtualDisplays::Display final : public VirtualDisplay {
public:
    Display(std::shared_ptr<State> state, std::uint32_t id) : state_(std::move(state)), id_(id) {}
    ~Display() override {
        std::lock_guard lock(state_->mutex);
        // Matching by id is enough, since create() counts upward and does not hand a released id
        // out again.
        std::erase_if(state_->live, [this](const Live& entry) { return entry.displayId == id_; });
    }
    std::uint32_t displayId() const override { return id_; }

private:
    std::shared_ptr<State> state_;
    std::uint32_t id_;
};

SimulatedVirtualDisplays::SimulatedVirtualDisplays(std::uint32_t firstId)
    : state_(std::make_shared<State>()) {
    state_->nextId = firstId;
}

std::unique_ptr<VirtualDisplay> SimulatedVirtualDisplays::create(
    const VirtualDisplayDescriptor& descriptor, bool hiDPI, const std::vector<VirtualDisplayMode>& modes) {
    std::lock_guard lock(state_->mutex);
    // The exchange comes first, so a pending refusal is used up even when the call would have
    // failed for having no modes.
    if (std::exchange(state_->refuseNext, false) || modes.empty()) {
        return nullptr;
    }
    const std::uint32_t id = state_->nextId++;
    state_->live.push_back({id, descriptor, hiDPI, modes});
    return std::make_unique<Display>(state_, id);
}

std::vector<SimulatedVirtualDisplays::Live> SimulatedVirtualDisplays::live() const {
    std::lock_guard lock(state_->mutex);
    // Returns a copy, which stays as it is when displays come and go later.
    return state_->live;
}

void SimulatedVirtualDisplays::refuseNext() {
    std::lock_guard lock(state_->mutex);
    state_->refuseNext = true;
}

namespace {

// Refuses each request and gives the reason through unavailableReason().
class UnavailableVirtualDisplays final : public VirtualDisplayService {
public:
    explicit UnavailableVirtualDisplays(std::string reason) : reason_(std::move(reason)) {}
    std::unique_ptr<VirtualDisplay> create(const VirtualDisplayDescriptor&, bool,
                                           const std::vector<VirtualDisplayMode>&) override {
        return nullptr;
    }
    std::string unavailableReason() const override { return reason_; }

private:
    const std::string reason_;
};

struct ProcessVirtualDisplays {
    std::mutex mutex;
    std::shared_ptr<VirtualDisplayService> installed;
};

ProcessVirtualDisplays& processVirtualDisplaysState() {
    static ProcessVirtualDisplays state;
    return state;
}

}  // namespace

std::shared_ptr<VirtualDisplayService> unavailableVirtualDisplays(std::string reason) {
    return std::make_shared<UnavailableVirtualDisplays>(std::move(reason));
}

std::shared_ptr<VirtualDisplayService> processVirtualDisplays() {
    static const auto simulation = std::make_shared<SimulatedVirtualDisplays>();
    auto& state = processVirtualDisplaysState();
    std::lock_guard lock(state.mutex);
    // With nothing installed, callers share the one simulation, so displays created through one
    // caller show up in the list another reads.
    return state.installed ? state.installed : simulation;
}

void setProcessVirtualDisplays(std::shared_ptr<VirtualDisplayService> service) {
    auto& state = processVirtualDisplaysState();
    std::lock_guard lock(state.mutex);
    // Installing null brings the simulation back. Callers that already hold the previous service
    // keep it alive and go on using it.
    state.installed = std::move(service);
}

}  // namespace lumora::platform
