/*
 * Holds what the desktop's services share and how each one ends, with helpers for the probes and
 * builders. Endings are registered as services are built and run latest first, for one service
 * when its backend changes or for all at shut-down. Shared objects go by name, so one builder can
 * pick up what another left.
 */
#include "lumora/platform/desktop/desktop_steps.h"

#include <algorithm>
#include <utility>

#include "lumora/platform/dbus/session_bus_connection.h"

namespace lumora::platform {

const DesktopOwner::Shared* DesktopOwner::find(const std::string& name) const {
    const auto found =
        std::find_if(shared_.begin(), shared_.end(), [&name](const Shared& s) { return s.name == name; });
    return found == shared_.end() ? nullptr : &*found;
}

std::shared_ptr<sdbus::IConnection> DesktopOwner::sessionBus() {
    return shared<sdbus::IConnection>("session bus", [](std::string* why) {
        auto connection = sessionBusConnection();
        if (!connection) *why = "no session bus";
        return connection;
    });
}

void DesktopOwner::add(DesktopService service, std::function<void()> end) {
    // An empty ending is dropped here, so the loops below can call each one unchecked.
    if (end) endings_.push_back({service, std::move(end)});
}

void DesktopOwner::endService(DesktopService service) {
    // Latest first, as at the owner's end; taken out first, so that an ending that asks again finds it gone.
    std::vector<std::function<void()>> ends;
    // With endings A1, B, A2, ending A runs A2, then A1, and leaves B registered.
    for (auto it = endings_.rbegin(); it != endings_.rend(); ++it) {
        if (it->service == service) ends.push_back(std::move(it->end));
    }
    endings_.erase(std::remove_if(endings_.begin(), endings_.end(),
                                  [service](const Ending& ending) { return ending.service == service; }),
                   endings_.end());
    for (auto& end : ends) end();
}

void DesktopOwner::endAll() {
    // Each ending leaves the list before it runs, so it may call back into the owner; one added
    // meanwhile is run too.
    while (!endings_.empty()) {
        auto end = std::move(endings_.back().end);
        endings_.pop_back();
        end();
    }
}

bool DesktopProbe::wantsAny(std::initializer_list<DesktopService> any) const {
    return std::any_of(any.begin(), any.end(), [this](DesktopService service) { return wants(service); });
}

bool DesktopProbe::mayUseBus() const {
    return facts.sessionType != DesktopSessionType::none && !facts.simulate && !facts.offscreen;
}

std::function<void(const std::string&)> DesktopBuild::logLines(std::string category) const {
    // Holds copies, since the build is gone once its builder returns; the log is a plain pointer
    // and must outlive this function.
    return [log = request.log, category = std::move(category)](const std::string& line) {
        if (log) log->write(SystemLogType::Info, category, line);
    };
}

namespace {
constexpr const char* kOwnVirtualDisplays = "own virtual displays capture";
}  // namespace

void shareOwnVirtualDisplays(DesktopBuild& build, std::shared_ptr<ScreenCaptureService> own) {
    build.owner.shared<ScreenCaptureService>(kOwnVirtualDisplays, [&own](std::string*) { return own; });
}

// Depends on build order: unless shareOwnVirtualDisplays has run before, the capture comes back
// unwrapped.
std::shared_ptr<ScreenCaptureService> withOwnVirtualDisplays(DesktopBuild& build,
                                                             std::shared_ptr<ScreenCaptureService> capture) {
    const auto own = build.owner.ifOpen<ScreenCaptureService>(kOwnVirtualDisplays);
    return own ? withOwnDisplays(std::move(capture), own) : capture;
}

const DesktopBuilderEntry* DesktopServiceTable::builderOf(DesktopBackend backend) const {
    const auto found =
        std::find_if(builders.begin(), builders.end(),
                     [backend](const DesktopBuilderEntry& entry) { return entry.backend == backend; });
    // Null is no failure: DesktopServices::build then keeps the choice and builds nothing.
    return found == builders.end() ? nullptr : &*found;
}

}  // namespace lumora::platform
