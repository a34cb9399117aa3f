// The desktop's services of one opening, in three steps (desktop_steps.h says each step's share):
//
//   1. facts         each backend's probe, in its own folder, in desktopSteps()'s order
//                      DesktopFacts  <-  x11::probeDesktop, gnome::probeDesktop, kde::probeDesktop,
//                                        portal::startProbe (whose answer comes later: a new fact)
//   2. choice        chooseDesktopBackends(facts) -> the whole DesktopChoice, once for the opening
//                    and once per later fact; diffDesktopChoices says what a later fact changed
//   3. construction  per service, its table's builder for the chosen backend (desktop_builders.cpp),
//                    over the owner's shared connections; one that cannot falls back to none
//
// This file holds the steps and the ownership only: what a desktop offers and how a backend builds a
// service live in that backend's folder. Everything built ends in reverse order (DesktopOwner).
#include "lumora/platform/desktop/desktop_services.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "lumora/platform/desktop/desktop_steps.h"

namespace lumora::platform {

struct DesktopServices::Opened {
    Opened(DesktopOpenRequest opening, const DesktopSteps& itsSteps)
        : request(std::move(opening)), steps(itsSteps), facts(request.facts) {}

    DesktopOpenRequest request;
    const DesktopSteps& steps;
    DesktopFacts facts;    // as the probes and the later facts left them
    DesktopChoice chosen;  // the chooser's last choice, before any fallback
    DesktopOwner owner;    // the shared connections and what each service built
    std::vector<std::shared_ptr<LaterDesktopFact>> later;
    std::function<bool(std::string*)> enableWindowMoves;
    // Cleared at the shut-down, on the queue, where a later fact is taken in.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool shutDown = false;
};

namespace {

// How many sets of desktop services are open in this process (of its own or for its libraries).
std::atomic<int>& openSets() {
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

bool processDesktopServicesOpen() { return openSets().load() > 0; }

std::set<DesktopService> hostDesktopServices() {
    return {DesktopService::screenLayout, DesktopService::capture, DesktopService::hostDesktop,
            DesktopService::virtualDisplays};
}

std::string describeDesktopChoice(const DesktopChoice& choice, DesktopService service) {
    const auto& entry = choice[service];
    return std::string(desktopServiceName(service)) + ": " + std::string(desktopBackendName(entry.backend)) +
           " (" + entry.reason + ")";
}

std::unique_ptr<DesktopServices> DesktopServices::open(DesktopOpenRequest request) {
    return open(std::move(request), desktopSteps());
}

std::unique_ptr<DesktopServices> DesktopServices::open(DesktopOpenRequest request,
                                                       const DesktopSteps& steps) {
    auto opened = std::make_unique<Opened>(std::move(request), steps);
    DesktopProbe probe{opened->facts, opened->request.services, opened->owner, {}};  // 1. facts
    for (const auto& entry : steps.probes) {
        if (auto later = entry.probe(probe)) opened->later.push_back(std::move(later));
    }
    opened->enableWindowMoves = std::move(probe.enableWindowMoves);
    opened->chosen = chooseDesktopBackends(opened->facts);  // 2. the choice
    auto services = std::unique_ptr<DesktopServices>(new DesktopServices(std::move(opened)));
    openSets().fetch_add(1);
    services->choice_ = services->opened_->chosen;
    for (const auto& table : steps.tables) {  // 3. construction
        if (services->wanted(table.service)) services->build(table.service);
    }
    if (!services->displaySettings_) {
        // Not asked for: each display says why it cannot turn, and the simulation turns none.
        services->displaySettings_ = SimulatedDisplaySettings::followingRegistry(
            services->choice_[DesktopService::displayConfiguration].reason);
    }
    for (const auto service : kDesktopServices) {
        if (!services->wanted(service))
            services->choice_[service] = {DesktopBackend::none, "not asked for by this program"};
    }
    setDesktopCapabilities(services->capabilities());
    services->takeLaterFacts();
    for (const auto service : kDesktopServices) {
        if (services->wanted(service)) services->logChoice(service);
    }
    return services;
}

DesktopServices::DesktopServices(std::unique_ptr<Opened> opened) : opened_(std::move(opened)) {}

DesktopServices::~DesktopServices() { shutDown(); }

bool DesktopServices::wanted(DesktopService service) const {
    const auto& services = opened_->request.services;
    return services.empty() || services.count(service) > 0;
}

void DesktopServices::logChoice(DesktopService service) const {
    if (auto* log = opened_->request.log)
        log->write(SystemLogType::Info, "Desktop", describeDesktopChoice(choice_, service));
}

void DesktopServices::build(DesktopService service) {
    auto& opened = *opened_;
    const auto table = std::find_if(opened.steps.tables.begin(), opened.steps.tables.end(),
                                    [service](const DesktopServiceTable& t) { return t.service == service; });
    if (table == opened.steps.tables.end()) return;
    const auto run = [&](const DesktopBuilderEntry& entry) {
        DesktopBuild build{opened.request, opened.facts, opened.owner, service, choice_[service], {}, {}};
        auto why = entry.build(build);
        opened.owner.add(service, std::move(build.end));
        if (build.displaySettings) displaySettings_ = std::move(build.displaySettings);
        return why;
    };
    const auto* entry = table->builderOf(choice_[service].backend);
    if (!entry) return;  // nothing of its own to build: the choice stands
    if (auto why = run(*entry)) {
        choice_[service] = {DesktopBackend::none, std::move(*why)};
        if (const auto* none = table->builderOf(DesktopBackend::none)) run(*none);
    }
}

DesktopCapabilities DesktopServices::capabilities() const {
    auto capabilities = desktopCapabilitiesOf(choice_);
    if (opened_) capabilities.enableWindowMoves = opened_->enableWindowMoves;
    return capabilities;
}

// A later fact (the portal's answer, or its calls' time-out: then it offers nothing) is taken on the
// request's queue (the main queue, where the services are used), where a service asked waits for it;
// the pages hear of it through the capabilities.
void DesktopServices::takeLaterFacts() {
    const auto& queue = opened_->request.queue;
    if (!queue) return;
    for (const auto& fact : opened_->later) {
        bool waited = false;
        for (const auto service : fact->waiting()) waited = waited || wanted(service);
        if (!waited) continue;
        fact->whenKnown([this, alive = std::weak_ptr<bool>(opened_->alive),
                         queue](std::function<void(DesktopFacts&)> change) {
            // The task holds no queue of its own: one never drained goes with what it holds.
            queue->post([this, alive, change = std::move(change)] {
                if (alive.lock()) takeFact(change);
            });
        });
    }
}

void DesktopServices::takeFact(const std::function<void(DesktopFacts&)>& change) {
    auto& opened = *opened_;
    change(opened.facts);
    auto next = chooseDesktopBackends(opened.facts);
    const auto diff = diffDesktopChoices(opened.chosen, next);
    for (const auto& table : opened.steps.tables) {
        const auto service = table.service;
        if (!wanted(service)) continue;
        if (diff.backends.count(service)) {
            opened.owner.endService(service);
            choice_[service] = next[service];
            build(service);
        } else if (diff.reasons.count(service) && choice_[service].reason == opened.chosen[service].reason) {
            // A fallback keeps its own reason.
            choice_[service] = next[service];
        } else {
            continue;
        }
        logChoice(service);
    }
    opened.chosen = std::move(next);
    setDesktopCapabilities(capabilities());
}

void DesktopServices::shutDown() {
    if (!opened_ || std::exchange(opened_->shutDown, true)) return;
    openSets().fetch_sub(1);
    opened_->alive.reset();
    for (const auto& fact : opened_->later) fact->end();
    // Other programs' windows are let go first, the shared connections (the X one last) at the end.
    opened_->owner.endAll();
}

}  // namespace lumora::platform
